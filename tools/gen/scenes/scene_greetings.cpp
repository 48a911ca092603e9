// "alv_scene4.sce": only its camera is used. The greetings part floats a
// 10 x 10 sprite picture in the x-y plane around (0, 0, 20); the camera
// looks at it square on from the -Z side, where the mirroring view shows
// the picture the right way round (+X to the right, +Y up). It is never
// animated, so it has no tracks.
#include "tools/gen/scenes/gen_scenes.h"

#include "framework/framework.h"

namespace scenegen {

std::unique_ptr<Scene> buildGreetingsScene() {
    seedRandom(304);
    SceneBuild s;
    SceneObject* root = &s.root();
    const Vec3 focus(0, 0, 20);
    // 50 degrees across from 26 units away: the 10-unit picture fills a
    // little under half of the width, between the two rows of text.
    s.camera(root, "camera01", 50, 0.5f, 200, aim(Vec3(0, 0, -6), focus));
    s.group(root, "spritegrid", translation(focus));
    return s.finish();
}

} // namespace scenegen
