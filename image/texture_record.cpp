// The engine's own record of the textures it made: level-0 size and format
// by handle, and the handle bound last. OpenGL ES cannot be asked for a
// texture's size or format, so the engine answers from what it did.
#include "image/image_local.h"

#include "glapi/glapi.h"

#include <unordered_map>

namespace {

struct TextureRecord {
    std::unordered_map<uint32_t, TextureInfo> textures; // by handle; never holds 0
    uint32_t bound = 0;
};
TextureRecord record;

} // namespace

bool textureInfo(uint32_t handle, TextureInfo& info) {
    const auto found = record.textures.find(handle);
    if (found == record.textures.end()) return false;
    info = found->second;
    return true;
}

bool formatHasAlpha(int32_t format) {
    return format == GL_RGBA || format == GL_LUMINANCE_ALPHA || format == GL_ALPHA;
}

uint32_t boundTextureHandle() { return record.bound; }

void recordTexture(uint32_t handle, const TextureInfo& info) {
    if (handle != 0) record.textures[handle] = info;
}

void forgetTexture(uint32_t handle) {
    record.textures.erase(handle);
    if (record.bound == handle) record.bound = 0;
}

void noteBoundTexture(uint32_t handle) { record.bound = handle; }
