# The engine's libraries and the include folders that keep their layers
# apart.
#
# plinth_library(NAME DIRS folder... DEPS target... [LOCAL header...]
#                [HEADERS header...] [EXCLUDE header...])
# makes one static library of the folders' sources and those of their
# back-end subfolders (PLINTH_BACKEND_DIRS); every folder is globbed, so
# adding a file needs no edit here. Without sources it is a header-only
# library of the HEADERS named; EXCLUDE leaves a folder's headers to such
# a library. A library's headers are reached only
# through include folders of links into the source tree, made at
# configure time:
#   build/include/NAME        its public headers: the other headers of its
#                             folders and chosen back-end subfolders;
#                             PUBLIC, so what links NAME sees them
#   build/include/NAME-local  its *_local.h, *.inc and the headers named
#                             by LOCAL; PRIVATE, its own files alone
# Sources are never on the include path themselves. So a file that
# includes another folder's local header, or a header of a library its
# library does not link (a lower layer reaching up), does not compile.
# DEPS are the libraries whose headers the folders include.

set(PLINTH_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)
# Links of headers since removed must not linger.
file(REMOVE_RECURSE ${PLINTH_INCLUDE_ROOT})

# Links the source tree's file or folder REL (relative to the source root)
# into FARM/REL.
function(plinth_link_into farm rel)
  get_filename_component(parent ${farm}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${rel} ${farm}/${rel} SYMBOLIC)
endfunction()

function(plinth_library name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;LOCAL;HEADERS;EXCLUDE" ${ARGN})
  set(srcs)
  set(public ${PLINTH_INCLUDE_ROOT}/${name})
  set(private ${PLINTH_INCLUDE_ROOT}/${name}-local)
  file(MAKE_DIRECTORY ${public} ${private})
  foreach(d ${L_DIRS})
    foreach(sub ${d} ${PLINTH_BACKEND_DIRS})
      if(NOT sub STREQUAL d)
        set(sub ${d}/${sub})
      endif()
      file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${sub}/*.cpp)
      list(APPEND srcs ${s})
      file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
        ${CMAKE_SOURCE_DIR}/${sub}/*.h ${CMAKE_SOURCE_DIR}/${sub}/*.inc)
      foreach(h ${headers})
        if(h IN_LIST L_EXCLUDE)
          continue()
        elseif(h MATCHES "(_local\\.h|\\.inc)$" OR h IN_LIST L_LOCAL)
          plinth_link_into(${private} ${h})
        else()
          plinth_link_into(${public} ${h})
        endif()
      endforeach()
    endforeach()
  endforeach()
  foreach(h ${L_HEADERS})
    plinth_link_into(${public} ${h})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${public} PRIVATE ${private})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${public})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# An include folder that holds only the source tree's folder DIR, for the
# programs and tools whose files include their own headers as "DIR/...":
# returns its path in OUT.
function(plinth_program_includes dir out)
  set(farm ${PLINTH_INCLUDE_ROOT}/plinth_${dir})
  if(NOT EXISTS ${farm}/${dir})
    plinth_link_into(${farm} ${dir})
  endif()
  set(${out} ${farm} PARENT_SCOPE)
endfunction()

# The GL table's remap header, glapi/gl_remap.h: one "#define NAME
# glapi.NAME" per entry point of the table's one list (glapi/gl_entries.h),
# so that the engine's GL calls go through the table. Written at configure
# time, and again whenever the list changes; PUBLIC to TARGET.
function(plinth_gl_remap target)
  set(list ${CMAKE_SOURCE_DIR}/glapi/gl_entries.h)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(READ ${list} text)
  # Each entry's "X(TYPE, NAME,": the name is the second field.
  string(REGEX MATCHALL "\n *X\\([^,\n]+, *[A-Za-z0-9_]+," entries "${text}")
  set(defines "")
  foreach(e ${entries})
    string(REGEX REPLACE ".*, *([A-Za-z0-9_]+),$" "\\1" entry "${e}")
    string(APPEND defines "#define ${entry} glapi.${entry}\n")
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/generated/${target})
  file(CONFIGURE OUTPUT ${dir}/glapi/gl_remap.h CONTENT
    "// Written by the build from glapi/gl_entries.h: every GL call by its own\n// name goes through the table.\n#pragma once\n\n${defines}")
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
