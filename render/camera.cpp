// The current camera: the view that scene drawing draws through, shaped by
// the current render settings' viewport.
#include "render/render.h"

void setupCamera(SceneObject* object) {
    if (!object || object->typeCode() != TYPE_CAMERA) return;
    Camera& c = *static_cast<Camera*>(object);
    currentCamera = &c;
    end2D();

    const RenderSettings& s = *currentRenderSettings;
    const float w = float(s.viewportWidth > 0 ? s.viewportWidth : viewWindowWidth());
    const float h = float(s.viewportHeight > 0 ? s.viewportHeight : viewWindowHeight());
    loadCamera(c, s.aspectRatio > 0 ? s.aspectRatio : h / w);
    applyRenderSettings(*currentRenderSettings);
}
