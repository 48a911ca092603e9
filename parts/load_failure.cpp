// The parts' load-failure messages: `Cant load "PATH"` followed by why, and
// the scene object a part needs but lacks.
#include "parts/parts_local.h"

#include "scene/scene.h"

#include <cstring>

void reportCantLoad(const char* path, const std::string& cause) {
    // The loaders' messages start with the path themselves; it is named once.
    std::string why = cause;
    const std::string prefix = std::string(path) + ": ";
    if (why.compare(0, prefix.size(), prefix) == 0) why.erase(0, prefix.size());
    std::string message = std::string("Cant load \"") + path + "\"";
    if (!why.empty()) message += ": " + why;
    reportLoadFailure(message.c_str());
}

void reportMissingObject(const char* scenePath, const char* objectName) {
    const std::string message =
        std::string("Scene \"") + scenePath + "\" has no object \"" + objectName + "\"";
    reportLoadFailure(message.c_str());
}

std::unique_ptr<Scene> loadPartScene(const char* path) {
    std::string error;
    std::unique_ptr<Scene> scene = loadScene(path, &error);
    if (!scene) reportCantLoad(path, error);
    return scene;
}
