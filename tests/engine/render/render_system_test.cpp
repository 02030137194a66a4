/*
 * Exercises rendering through whole game objects: which renderers are drawn and in what order,
 * which camera is the main one, how components read their fields from JSON, and how sprites load
 * from the content folder. The render system gathers enabled renderers of active objects, sorts
 * them and builds a draw list, which needs no device; only the last test attaches a headless one
 * and checks pixels. Resource roots, sorting layers and screen size are global state, so the
 * fixture sets them before each test.
 */
#include "engine/render/render_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/screen.h"
#include "engine/render/sorting_layers.h"
#include "engine/render/sprite_renderer.h"

namespace qv {
namespace {

const std::filesystem::path kContent = std::filesystem::path(QV_SOURCE_DIR) / "content";

// The world member exists before SetUp and outlives TearDown. GameObject::Create takes no world,
// yet the objects a test makes land in this one.
class RenderWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    Resources::SetRoots({kContent});
    ASSERT_TRUE(SortingLayers::Load(kContent / "sorting_layers.json"));
    Screen::SetSize(960, 540);
  }
  // The cache is shared by the whole process and would otherwise carry loaded assets into the next
  // test.
  void TearDown() override {
    Resources::ClearCache();
    Resources::SetRoots({});
  }

  static SpriteRenderer* AddSprite(const char* name, const char* sprite, glm::vec3 pos,
                                   const char* layer = "Default", int order = 0) {
    auto* go = GameObject::Create(name);
    go->transform()->SetPosition(pos);
    auto* r = go->AddComponent<SpriteRenderer>();
    r->sprite = Resources::Load<Sprite>(sprite);
    r->sortingLayerName = layer;
    r->sortingOrder = order;
    return r;
  }
  std::vector<std::string> DrawnNames() {
    std::vector<std::string> names;
    for (Renderer* r : world.GetSystem<RenderSystem>().DrawOrder()) names.push_back(r->name());
    return names;
  }

  World world;
};

TEST_F(RenderWorld, ContentSortingLayersKeepTheirOrder) {
  const std::vector<std::string> wanted = {"Background", "Default", "Platform",  "Fighter",
                                           "Arrow",      "Effect",  "Foreground"};
  for (const auto& n : wanted) EXPECT_GE(SortingLayers::IndexOf(n), 0) << n;
  // The scenery sits behind everything left on Default.
  EXPECT_EQ(SortingLayers::Names().front(), "Background");
  EXPECT_LT(SortingLayers::IndexOf("Default"), SortingLayers::IndexOf("Platform"));
  EXPECT_LT(SortingLayers::IndexOf("Fighter"), SortingLayers::IndexOf("Arrow"));
  EXPECT_LT(SortingLayers::IndexOf("Effect"), SortingLayers::IndexOf("Foreground"));
  // The capture has to exist before the lookup to record its warning; an unknown layer falls back
  // to the index of Default.
  LogCapture log;
  EXPECT_EQ(SortingLayers::IndexOf("NoSuchLayer"), SortingLayers::IndexOf("Default"));
  EXPECT_TRUE(log.Contains("NoSuchLayer", LogLevel::Warning));
}

TEST_F(RenderWorld, DrawOrderIsLayerThenOrderThenFarthestFirst) {
  // Created in an order that sorts wrongly by creation alone.
  AddSprite("arrow", "demo/Arrow", {0, 0, 0}, "Arrow");
  AddSprite("fighterNear", "demo/Crate", {0, 0, -1}, "Fighter", 1);
  AddSprite("fighterFar", "demo/Crate", {0, 0, 3}, "Fighter", 1);
  AddSprite("fighterLow", "demo/Crate", {0, 0, -5}, "Fighter", 0);
  AddSprite("ground", "demo/Ground", {0, 0, 0}, "Platform");
  AddSprite("unknownLayer", "demo/Ground", {0, 0, 0}, "Nope");
  AddSprite("sky", "demo/Ground", {0, 0, 0}, "Default", -10);
  auto* line = GameObject::Create("trail")->AddComponent<LineRenderer>();
  line->sortingLayerName = "Effect";
  // unknownLayer falls back to Default and follows sky, whose order is -10. fighterLow leads the
  // fighters through its order 0, although it is nearest at z -5; at equal order, z 3 is drawn
  // before z -1. The trail has no points yet still takes its place.
  EXPECT_EQ(DrawnNames(),
            (std::vector<std::string>{"sky", "unknownLayer", "ground", "fighterLow", "fighterFar",
                                      "fighterNear", "arrow", "trail"}));
}

TEST_F(RenderWorld, OnlyEnabledRenderersOfActiveObjectsDraw) {
  auto* a = AddSprite("a", "demo/Crate", {0, 0, 0});
  auto* b = AddSprite("b", "demo/Crate", {0, 0, 0});
  auto* child = AddSprite("child", "demo/Crate", {0, 0, 0});
  child->transform()->SetParent(b->transform());
  auto* c = AddSprite("c", "demo/Crate", {0, 0, 0});

  a->SetEnabled(false);
  b->gameObject()->SetActive(false);  // hides its child too
  Destroy(c->gameObject());
  // Gives the Destroy a frame to take effect, so c stays gone when the others are brought back.
  world.Tick(0.016f);
  EXPECT_TRUE(DrawnNames().empty());

  a->SetEnabled(true);
  b->gameObject()->SetActive(true);
  // Layer, order and z are equal here, so creation order decides.
  EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"a", "b", "child"}));
}

TEST_F(RenderWorld, MainCameraPrefersTheTaggedOne) {
  EXPECT_EQ(Camera::main(), nullptr);
  // An untagged camera serves as the fallback. The tagged one wins although it is made later,
  // until its object is inactive; once the fallback is disabled too, there is no main camera.
  auto* plain = GameObject::Create("plain")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), plain);
  auto* tagged = GameObject::Create("main");
  tagged->tag = "MainCamera";
  auto* mainCam = tagged->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), mainCam);
  tagged->SetActive(false);
  EXPECT_EQ(Camera::main(), plain);
  plain->SetEnabled(false);
  EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(RenderWorld, CameraProjectsFromItsObjectAndTheScreen) {
  auto* go = GameObject::Create("cam");
  go->transform()->SetPosition({2, 1, -10});
  auto* cam = go->AddComponent<Camera>();
  cam->orthographicSize = 7;
  // Set after the camera was made, so the projection has to read the current size. 700 px over 2 *
  // 7 units is 50 px per unit, and the camera's (2, 1) sits at (700, 350), so (3, 2) lands on
  // (750, 400).
  Screen::SetSize(1400, 700);  // 50 px per unit
  glm::vec3 s = cam->WorldToScreenPoint({3, 2, 0});
  EXPECT_NEAR(s.x, 750, 1e-3f);
  EXPECT_NEAR(s.y, 400, 1e-3f);
  EXPECT_NEAR(s.z, 10, 1e-4f);
  Ray ray = cam->ScreenPointToRay({750, 400});
  glm::vec3 hit = ray.GetPoint(*ray.IntersectPlaneZ(0));
  EXPECT_NEAR(hit.x, 3, 1e-4f);
  EXPECT_NEAR(hit.y, 2, 1e-4f);
  EXPECT_FLOAT_EQ(cam->aspect(), 2.0f);
}

TEST_F(RenderWorld, LinesDrawOnlyWithPointsAndFollowTheirSpace) {
  OrthoCamera view{{0, 0, -10}, 50, {100, 100}};  // 1 px per unit, origin at (50, 50)
  auto* go = GameObject::Create("line");
  go->transform()->SetPosition({10, 0, 0});
  go->transform()->SetLocalScale({2, 2, 1});
  auto* line = go->AddComponent<LineRenderer>();
  line->startWidth = line->endWidth = 2;
  DrawList list;
  world.GetSystem<RenderSystem>().BuildFrame(list, &view, {100, 100});
  EXPECT_TRUE(list.empty()) << "no points";

  line->SetPositionCount(2);
  // Point 0 keeps the origin it got from SetPositionCount. Index 7 below lies past the count of 2
  // and must not grow the line, which stays at four vertices.
  line->SetPosition(1, {5, 0, 0});
  line->SetPosition(7, {1, 1, 1});  // ignored
  world.GetSystem<RenderSystem>().BuildFrame(list, &view, {100, 100});
  ASSERT_EQ(list.vertices().size(), 4u);
  EXPECT_NEAR(list.vertices()[2].position.x, 55, 1e-4f);  // world space: the object is ignored

  line->useWorldSpace = false;
  // BuildFrame starts the list afresh, so the count stays 4 rather than 8. In local space x = 5
  // becomes 10 + 5 * 2 = 20, at pixel 70, while the half width stays 1 px, giving y 51 and not 52.
  world.GetSystem<RenderSystem>().BuildFrame(list, &view, {100, 100});
  ASSERT_EQ(list.vertices().size(), 4u);
  EXPECT_NEAR(list.vertices()[0].position.x, 60, 1e-4f);
  EXPECT_NEAR(list.vertices()[2].position.x, 70, 1e-4f);
  EXPECT_NEAR(list.vertices()[0].position.y, 51, 1e-4f) << "width is not scaled";
}

TEST_F(RenderWorld, ComponentsLoadTheirFieldsFromData) {
  auto* go = GameObject::Create("loaded");
  struct Case {
    const char* type;
    const char* json;
  };
  const Case cases[] = {
      {"SpriteRenderer",
       R"({"sprite": "demo/Arrow", "color": "#FF000080", "flipX": true, "flipY": true,
           "sortingLayerName": "Fighter", "sortingOrder": 3})"},
      {"LineRenderer",
       R"({"positions": [[0, 0], [1, 2, 3]], "useWorldSpace": false, "startWidth": 0.5,
           "endWidth": 0.25, "widthMultiplier": 2, "color": "#00FF00", "endColor": "#0000FF",
           "dotted": true, "dashLength": 0.3, "gapLength": 0.1, "sortingLayerName": "Effect"})"},
      {"Camera", R"({"orthographicSize": 7, "backgroundColor": "#102030", "depth": -1})"},
  };
  for (const auto& c : cases) {
    auto comp = ComponentRegistry::Create(c.type);
    ASSERT_TRUE(comp) << c.type << " is registered";
    auto data = nlohmann::json::parse(c.json);
    Reflector r(data, true, nullptr);
    // Reading the fields must leave neither errors nor unknown keys behind. The front() calls in
    // the messages are evaluated only when a check fails, which is when the list has an entry.
    comp->Reflect(r);
    EXPECT_TRUE(r.errors().empty()) << c.type << ": " << r.errors().front();
    EXPECT_TRUE(r.UnknownKeys().empty()) << c.type << ": " << r.UnknownKeys().front();
    // The component moves into the object here, so comp is empty afterwards and the checks below
    // fetch each one by type.
    go->AttachComponent(std::move(comp));
  }
  auto* sr = go->GetComponent<SpriteRenderer>();
  ASSERT_TRUE(sr->sprite);
  EXPECT_EQ(sr->sprite->texture->width(), 200);
  EXPECT_EQ(sr->color, Color::FromBytes(255, 0, 0, 128));
  EXPECT_TRUE(sr->flipX && sr->flipY);
  EXPECT_EQ(sr->sortingLayerName, "Fighter");
  EXPECT_EQ(sr->sortingOrder, 3);
  auto* lr = go->GetComponent<LineRenderer>();
  ASSERT_EQ(lr->positionCount(), 2);
  // The first point has two numbers in the data and the second has three; both forms are accepted.
  EXPECT_EQ(lr->GetPosition(1), glm::vec3(1, 2, 3));
  EXPECT_FALSE(lr->useWorldSpace);
  EXPECT_FLOAT_EQ(lr->widthMultiplier, 2);
  EXPECT_EQ(lr->startColor, Color::Green());
  // The data holds both color and endColor: color sets the start, and endColor decides the end.
  EXPECT_EQ(lr->endColor, Color::Blue());
  EXPECT_TRUE(lr->dotted);
  EXPECT_FLOAT_EQ(lr->gapLength, 0.1f);
  auto* cam = go->GetComponent<Camera>();
  EXPECT_FLOAT_EQ(cam->orthographicSize, 7);
  EXPECT_EQ(cam->backgroundColor, Color::FromBytes(0x10, 0x20, 0x30));
}

TEST_F(RenderWorld, SpritesAndTexturesResolveFromContent) {
  auto arrow = Resources::Load<Sprite>("demo/Arrow");
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->path, "demo/Arrow");
  EXPECT_EQ(arrow->pivot, glm::vec2(0.5f, 0.5f));
  EXPECT_FLOAT_EQ(arrow->pixelsPerUnit, 100);
  EXPECT_NEAR(arrow->size().x, 2.0f, 1e-5f);
  EXPECT_NEAR(arrow->size().y, 0.6f, 1e-5f);

  auto flag = Resources::Load<Sprite>("demo/Flag");  // has a .sprite.json
  ASSERT_TRUE(flag);
  EXPECT_EQ(flag->pivot, glm::vec2(0, 0));
  EXPECT_FLOAT_EQ(flag->pixelsPerUnit, 50);

  auto tex = Resources::Load<Texture>("demo/Crate");
  ASSERT_TRUE(tex);
  EXPECT_TRUE(tex->isVector());
  EXPECT_EQ(tex->width(), 100);
  EXPECT_EQ(Resources::Load<Sprite>("demo/Missing"), nullptr);

  auto request = Resources::LoadAsync<Sprite>("demo/Ground");
  // A stalled load ends the loop after 5000 rounds and fails the ASSERT below instead of hanging
  // the run.
  for (int i = 0; i < 5000 && !request->IsDone(); ++i) {
    world.Tick(0.01f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let the loader thread run
  }
  ASSERT_TRUE(request->IsDone());
  ASSERT_TRUE(request->asset());
  EXPECT_EQ(request->asset()->texture->width(), 400);
}

// The demo scene: a few SVG sprites (one mirrored, one turned) and a thick
// dotted line, rendered headless and checked where things should be.
TEST_F(RenderWorld, DemoSceneRendersHeadless) {
  auto& system = world.GetSystem<RenderSystem>();
  system.SetDevice(RenderDevice::CreateHeadless(960, 540));
  ASSERT_TRUE(system.device());

  auto* camObj = GameObject::Create("Main Camera");
  camObj->tag = "MainCamera";
  camObj->transform()->SetPosition({0, 1, -10});
  auto* cam = camObj->AddComponent<Camera>();
  // 540 px cover 14 units, so the view spans y -6 to 8 around the camera's y of 1, and about 12.4
  // units to each side in x.
  cam->orthographicSize = 7;
  cam->backgroundColor = Color::FromBytes(30, 42, 68);

  // The blue crate is farther and older, but its layer is in front.
  auto* blue = AddSprite("blueCrate", "demo/Crate", {-7, -2.5f, 1}, "Fighter");
  blue->transform()->SetLocalScale({2, 2, 1});
  blue->color = Color(0.2f, 0.4f, 1.0f);
  auto* orange = AddSprite("orangeCrate", "demo/Crate", {-8, -3.5f, 0}, "Platform");
  orange->transform()->SetLocalScale({2, 2, 1});
  orange->color = Color(1.0f, 0.6f, 0.0f);
  AddSprite("ground", "demo/Ground", {0, -5, 0}, "Platform")->transform()->SetLocalScale({6, 1, 1});
  AddSprite("arrow", "demo/Arrow", {0, 4, 0}, "Arrow")->transform()->SetLocalScale({2, 2, 1});
  // The arrow is 2 units long, so 4 at this scale: it spans x -2 to 2, and the negative scale puts
  // its head on the left.
  AddSprite("mirrored", "demo/Arrow", {0, 1.5f, 0}, "Arrow")
      ->transform()
      ->SetLocalScale({-2, 2, 1});
  auto* turned = AddSprite("turned", "demo/Arrow", {8, 1, 0}, "Arrow");
  turned->transform()->SetLocalScale({2, 2, 1});
  turned->transform()->SetLocalEulerAngles({0, 0, 90});
  auto* line = GameObject::Create("dotted")->AddComponent<LineRenderer>();
  line->SetPositions({{-11, -1.5f, 0}, {-3, -1.5f, 0}, {11, -1.5f, 0}});
  line->startWidth = line->endWidth = 0.3f;
  line->dotted = true;
  line->dashLength = 0.6f;
  line->gapLength = 0.4f;
  line->sortingLayerName = "Effect";

  Image frame;
  // The request must precede Tick, which draws and presents the frame and so runs the callback.
  system.device()->RequestCapture([&](const Image& img) { frame = img; });
  world.Tick(1.0f / 60);
  ASSERT_EQ(frame.width(), 960);
  // Written before the probes, so the picture is there to look at when one of them fails.
  ASSERT_TRUE(frame.SavePNG(std::string(QV_BINARY_DIR) + "/render_demo_scene.png"));

  // Goes through the scene's own camera, so the probes can be stated in world units.
  auto at = [&](float x, float y) {
    glm::vec3 s = cam->WorldToScreenPoint({x, y, 0});
    return frame.GetScreenPixel(int(s.x), int(s.y));
  };
  const Color32 bg(30, 42, 68), red(0xE0, 0x20, 0x20), green(0x20, 0xC0, 0x40);
  const Color32 white(255, 255, 255), ground(0x3A, 0x9A, 0x3A);
  struct Probe {
    const char* what;
    float x, y;
    Color32 want;
  };
  // Dashes repeat every 0.6 + 0.4 = 1 unit from x = -11: -10.7 is 0.3 into a dash, -10.2 is 0.8
  // along and so in the gap, and 4.3 is 15.3 along, again 0.3 into a dash. The crate colours are
  // the tints times 255, so (0.2, 0.4, 1) gives (51, 102, 255).
  const Probe probes[] = {
      {"sky", -11, 6, bg},
      {"arrow head", 1.5f, 4, red},
      {"arrow fletching", -1.6f, 4, green},
      {"mirrored head on the left", -1.5f, 1.5f, red},
      {"mirrored fletching on the right", 1.6f, 1.5f, green},
      {"turned head up", 8, 2.5f, red},
      {"turned fletching down", 8, -0.6f, green},
      {"beside the turned arrow", 9.5f, 1, bg},
      {"crates overlap: Fighter above Platform", -7.5f, -3, Color32(51, 102, 255)},
      {"orange crate", -8.5f, -4, Color32(255, 153, 0)},
      {"blue crate", -6.5f, -2, Color32(51, 102, 255)},
      {"ground", 3, -5.1f, ground},
      {"a dash", -10.7f, -1.5f, white},
      {"a gap", -10.2f, -1.5f, bg},
      {"a later dash", 4.3f, -1.5f, white},
  };
  for (const auto& p : probes) EXPECT_EQ(at(p.x, p.y), p.want) << p.what;
}

}  // namespace
}  // namespace qv
