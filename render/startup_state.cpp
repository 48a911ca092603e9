// The OpenGL state every part starts from.
#include "render/render.h"

#include "glapi/glapi.h"

#include <new>

// Resets the shared default settings, camera, lights and material, then sets OpenGL's switches one
// by one, so that nothing set here depends on what ran before. It needs a current OpenGL context.
// Drawing starts with depth testing, culling, texturing and the alpha test on, and with blending,
// fog and lighting off.
void initRenderState() {
    defaultRenderSettings = RenderSettings();
    currentRenderSettings = &defaultRenderSettings;

    // A camera can't be copied (it owns a subtree), so the default camera is
    // rebuilt in place; pointers to it stay valid.
    defaultCamera.~Camera();
    new (&defaultCamera) Camera();
    setupCamera(&defaultCamera);

    clearLightSlots();

    defaultMaterial = Material();
    defaultMaterial.flags = MAT_FACETED;
    defaultMaterial.ambient = Color4(0.2f, 0.2f, 0.2f, 1);
    defaultMaterial.diffuse = Color4(0.8f, 0.8f, 0.8f, 1);
    defaultMaterial.specular = Color4(0, 0, 0, 1);
    defaultMaterial.emission = Color4(0, 0, 0, 1);
    applyMaterial(&defaultMaterial);

    // Pops the matrices of a 2D mode left open; does nothing otherwise.
    end2D();

    glShadeModel(GL_SMOOTH);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glDepthMask(GL_TRUE);

    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_FOG_HINT, GL_NICEST);

    // Fragments with alpha 0 are dropped whole, so they leave no depth either.
    glAlphaFunc(GL_GREATER, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE); // additive: the show's default blend
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);

    glEnable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);

    // Six is the least OpenGL guarantees, and it stands if the query writes nothing.
    GLint clipPlanes = 6;
    glGetIntegerv(GL_MAX_CLIP_PLANES, &clipPlanes);
    for (GLint i = 0; i < clipPlanes; ++i) {
        glDisable(GLenum(GL_CLIP_PLANE0 + i));
        setClipPlane(i, 0, 0, 0, 0);
    }

    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glEnable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_POLYGON_STIPPLE);
    setPolygonStipple(nullptr);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_S);
}
