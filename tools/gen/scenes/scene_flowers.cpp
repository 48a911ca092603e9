#include "tools/gen/scenes/gen_scenes.h"

namespace scenegen {

std::unique_ptr<Scene> buildFlowersScene() {
    SceneBuild s;
    return s.finish();
}

} // namespace scenegen
