// Registration of each part's record with its callbacks. Called only by
// the registration list in registry.cpp, which fixes the order.
#pragma once

#include "parts/parts.h"
#include "framework/present.h"

#include "effects/effects.h"

#include "glapi/glapi.h"

#include <memory>
#include <string>
#include <vector>

void registerIntroPart();
void registerDataScenePart();
void registerHiddenMessagePart();
void registerPortraitScenePart();
void registerFlowersPart();
void registerTerminalScenePart();
void registerGreetingsPart();

// The data scene's live screen. While `on` is set (scene time above 350 and
// below 495) the hidden message renders its picture into `texture`, a
// 64 x 64 GL_RGB target owned by the data scene, instead of presenting a
// frame; the data scene shows it on its object "viktig_grej".
struct DataSceneScreen {
    int32_t on = 0;
    uint32_t texture = 0;
};
extern DataSceneScreen dataSceneScreen;

// Read-only views of part state, for tests and tools.
struct DataSceneView {
    float sceneTime;    // 0.2 per step
    float flash;        // opacity of the white cover
    float captionAlpha; // 0..1
    int32_t captionStep; // 0..10
};
DataSceneView dataSceneView();

struct HiddenMessageView {
    float partTime;        // 5 units per second of show time
    float backgroundAlpha; // of the part's own render settings
    int32_t viewportWidth; // of the part's own render settings
    int32_t viewportHeight;
    bool lineActive[3];
    int32_t lineLetters[3]; // letters of each line; 0 before init
};
HiddenMessageView hiddenMessageView();

// The picture a part leaves when it hands over from its update: both colour
// buffers black, whatever clear colour an earlier part left set. The clear
// colour stays black afterwards.
inline void presentBlackFrame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    presentFrame();
    glClear(GL_COLOR_BUFFER_BIT);
}

class Camera;
class ParticleSystem;
class Scene;
class SceneObject;
class WaterSurface;

struct PortraitView {
    float partTime;         // scene time; 0.5 per step, back to 0 past 100
    const char* cameraName; // of the camera render uses; "" before init
    float roll;             // that camera's, radians
    float fov;              // that camera's, degrees
    const WaterSurface* water; // null unless loaded
};
PortraitView portraitView();

struct FlowersView {
    float partTime; // 0.0667 per step
    const WaterSurface* water;           // null unless loaded
    const ParticleSystem* fireflies;     // always set; empty before init
    const SceneObject* firstFly;         // "fluga01"
    const SceneObject* secondFly;        // "fluga02"
};
FlowersView flowersView();

struct TerminalView {
    float partTime;          // 0.0667 per step
    float shownTime;         // the root's animation time the number shows
    float animatorAngle[3];  // radians
    bool animatorActive[3];
    Scene* scene;            // null unless loaded
    const Camera* camera;    // "camera01"
};
TerminalView terminalView();

struct IntroSlotView {
    bool active;
    int32_t x, y;           // overlay units
    Color4 color;           // the font's
    float glyphWidth, glyphHeight;
    float spacing, lineSpacing;
    float spacingGrowth;    // per step
    float phase;            // radians
};

struct IntroView {
    float sceneTime;       // 0..100, 0.1 per step
    float scrollPosition;  // 0.1 per step
    int32_t scrollLineCount;
    float armY;            // 1.6 per drawn frame
    bool armVisible;
    bool fadeGreenBlue, fadeRed;
    Vec3 colorFactor;      // of the intro's camera; (0, 0, 0) before load
    Vec3 colorOffset;
    IntroSlotView slots[10];
};
IntroView introView();

// Reports the load failure `Cant load "PATH": cause` ("ERROR" and stderr).
// A cause that starts with "PATH: " loses that start.
void reportCantLoad(const char* path, const std::string& cause);
// Reports the load failure `Scene "PATH" has no object "NAME"`: the scene
// lacks an object the part needs, or has it as the wrong kind.
void reportMissingObject(const char* scenePath, const char* objectName);
// A part's scene; null after reporting `Cant load "PATH": cause`.
std::unique_ptr<Scene> loadPartScene(const char* path);

// Splits length bytes into lines: each ends at a line feed, which is not
// kept; a carriage return before it is. A last line without a line feed
// ends at the end; no empty line follows a final line feed.
std::vector<std::string> splitTextLines(const char* text, size_t length);

struct GreetingsView {
    int32_t pictureStep;       // as the last render left it
    bool lineActive[35];
    const ExplodingText* lines; // 35
    const ParticleImage* sprites;
    const Camera* camera;      // "camera01"; null unless loaded
};
GreetingsView greetingsView();
// The background picture of a picture step: "d1.bmp" .. "d16.bmp". Steps
// above 30 go back by 15 first.
std::string greetingsPictureName(int32_t pictureStep);
