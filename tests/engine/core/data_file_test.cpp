/*
 * Feeds scene and prefab JSON through the loader and compares the resulting object trees, error
 * texts and saved JSON with exact expectations. Probe is the measuring tool: its reflected fields
 * receive the data, while its Awake copies what it saw, so a test can tell a value set before
 * waking from one set afterwards. The fixture points Resources at the fixture folder, empties the
 * wake log that all Probes share, and keeps a World alive for the objects a load creates. The
 * tests cover whole scenes, failed loads, chains of derived prefabs, instances, Instantiate and
 * saving.
 */
#include "engine/core/data_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/core/instantiate.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Scene files are opened by full path below this folder, while prefabs and text assets are
// requested by name through Resources, whose root SetUp sets to the same folder.
const std::filesystem::path kRoot = std::filesystem::path(QV_SOURCE_DIR) / "tests/fixtures/scenes";

// One field of every kind a data file can set, and what Awake saw of them.
class Probe : public Component {
  QV_COMPONENT(Probe)

 public:
  int count = 0;
  float speed = 0;
  std::string label;
  glm::vec3 offset{0.0f};
  Color tint = Color::White();
  Handle<GameObject> target;
  Handle<Probe> peer;
  std::shared_ptr<TextAsset> note;
  std::vector<Handle<GameObject>> list;

  // -1 means Awake has not run. This field and awakeTarget are left out of Reflect, so a data file
  // cannot set them and only Awake changes them.
  int awakeCount = -1;
  std::string awakeTarget;
  // Static, so it outlives each test and must be cleared in SetUp. It gets one entry per
  // component, not per object: an object with two Probes appears twice.
  static inline std::vector<std::string> awakeOrder;

  // The strings are the keys a data file uses, and they also appear in the expected error texts,
  // so renaming one breaks both the fixtures and the error table below.
  void Reflect(Reflector& r) override {
    r.Field("count", count);
    r.Field("speed", speed);
    r.Field("label", label);
    r.Field("offset", offset);
    r.Field("tint", tint);
    r.Field("target", target);
    r.Field("peer", peer);
    r.Field("note", note);
    r.Field("list", list);
  }
  void Awake() override {
    awakeCount = count;
    awakeTarget = target ? target->transform()->Path() : "<none>";
    awakeOrder.push_back(transform()->Path());
  }
};

// The path starts below root and leaves out root's own name: "hand", not "Player/hand". The result
// is null when nothing matches, which some tests expect and others must assert against before
// using it.
GameObject* At(GameObject* root, const char* path) {
  Transform* t = root->transform()->Find(path);
  return t ? t->gameObject() : nullptr;
}

std::vector<Probe*> ProbesOn(GameObject* go) { return go->GetComponents<Probe>(); }

class DataFileTest : public ::testing::Test {
 protected:
  // The World member is constructed before SetUp and destroyed after TearDown, so the resource
  // roots are reset while the test's objects may still exist.
  void SetUp() override {
    Resources::SetRoots({kRoot});
    Probe::awakeOrder.clear();
  }
  void TearDown() override { Resources::SetRoots({}); }
  World world;
};

TEST_F(DataFileTest, SceneResolvesReferencesBeforeAwakeAndAwakesInTreeOrder) {
  // The first argument is the file to read; the second is only the name used for it in messages.
  auto res = DataFile::LoadSceneFile(kRoot / "scenes/Basic.json", "scenes/Basic.json");
  ASSERT_TRUE(res.ok) << (res.errors.empty() ? "" : res.errors[0]);
  ASSERT_EQ(res.roots.size(), 2u);
  GameObject* player = res.roots[0];
  GameObject* panel = At(res.roots[1], "GamePanel");
  GameObject* hand = At(player, "hand");
  ASSERT_TRUE(panel && hand);

  // The inactive child never woke; the rest woke in tree order, with fields in place.
  EXPECT_EQ(Probe::awakeOrder,
            (std::vector<std::string>{"Player", "UIRoot/GamePanel", "UIRoot/GamePanel"}));
  auto* p = player->GetComponent<Probe>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->awakeCount, 3);
  EXPECT_EQ(p->awakeTarget, "UIRoot/GamePanel");  // a later root, resolved before any Awake

  EXPECT_FLOAT_EQ(p->speed, 1.5f);
  EXPECT_EQ(p->label, "弓");
  EXPECT_EQ(p->offset, glm::vec3(1, 2, 3));
  EXPECT_EQ(p->tint, Color::FromBytes(0xFF, 0x8C, 0x00));
  EXPECT_EQ(p->peer.Get(), ProbesOn(panel)[0]);
  ASSERT_TRUE(p->note);
  EXPECT_EQ(p->note->text(), "hello");
  // The empty third entry keeps its place in the list, so an unset reference does not shift the
  // indices of the others.
  ASSERT_EQ(p->list.size(), 3u);
  EXPECT_EQ(p->list[0].Get(), hand);
  EXPECT_EQ(p->list[1].Get(), res.roots[1]);
  EXPECT_FALSE(p->list[2]);

  EXPECT_EQ(player->tag, "Player");
  // Compared through the name lookup, so the test does not depend on the number behind "UI".
  EXPECT_EQ(player->layer(), Layers::NameToLayer("UI"));
  EXPECT_EQ(player->transform()->localPosition(), glm::vec3(1, 2, 0));
  EXPECT_NEAR(player->transform()->localEulerAngles().z, 90.0f, 1e-3);
  EXPECT_EQ(player->transform()->localScale(), glm::vec3(2.0f));
  glm::vec3 e = hand->transform()->localEulerAngles();
  EXPECT_NEAR(e.x, 10.0f, 1e-3);
  EXPECT_NEAR(e.y, 20.0f, 1e-3);
  EXPECT_NEAR(e.z, 30.0f, 1e-3);
  EXPECT_EQ(hand->transform()->localScale(), glm::vec3(1, -1, 1));  // [x, y] keeps z

  EXPECT_FALSE(hand->activeSelf());
  auto* hp = hand->GetComponent<Probe>();
  EXPECT_FALSE(hp->enabled());
  EXPECT_EQ(hp->awakeCount, -1);
  // The target is resolved even though this object is inactive and its component disabled:
  // resolving references does not depend on waking.
  EXPECT_EQ(hp->target.Get(), player);

  auto panelProbes = ProbesOn(panel);
  ASSERT_EQ(panelProbes.size(), 2u);
  EXPECT_EQ(panelProbes[0]->peer.Get(), p);
  EXPECT_EQ(panelProbes[0]->tint, Color(0, 0.5f, 1));
  EXPECT_EQ(panelProbes[1]->peer.Get(), panelProbes[1]);  // {"path", "index": 1}
}

// Loading is all or nothing. Each case pairs a valid root with a faulty one, and the valid root
// must disappear along with the faulty one.
TEST_F(DataFileTest, AnyErrorNamesFileObjectComponentAndFieldAndLeavesNothing) {
  struct Case {
    const char* object;  // second root, after a good one that builds fine
    const char* error;
  };
  // Messages run from the outside in: file, object path from its root, component type, field, then
  // the reason, leaving out the parts that do not apply. A misspelt object key therefore stops at
  // the object, while a bad list entry adds its index, as in "[1] no object 'Nope'" for the second
  // element. For an instance, the path uses the name given in the scene, so Rig's body appears as
  // 'Hero/body'.
  const Case cases[] = {
      {R"({"name": "UI", "children": [{"name": "Panel", "components": [{"type": "Probe", "count": "three"}]}]})",
       "scenes/Bad.json: object 'UI/Panel' component 'Probe' field 'count': expected an integer"},
      {R"({"name": "UI", "children": [{"name": "Panel", "components": [{"type": "Nope"}]}]})",
       "scenes/Bad.json: object 'UI/Panel' component 'Nope': unknown component type"},
      {R"({"name": "UI", "components": [{"type": "Probe", "cuont": 1}]})",
       "scenes/Bad.json: object 'UI' component 'Probe' field 'cuont': unknown field"},
      {R"({"name": "UI", "components": [{"type": "Probe", "target": "UI/Missing"}]})",
       "scenes/Bad.json: object 'UI' component 'Probe' field 'target': no object 'UI/Missing'"},
      {R"({"name": "UI", "components": [{"type": "Probe", "peer": "UI/Child"}], "children": [{"name": "Child"}]})",
       "scenes/Bad.json: object 'UI' component 'Probe' field 'peer': no Probe on 'UI/Child'"},
      {R"({"name": "UI", "components": [{"type": "Probe", "peer": {"path": "Good", "index": 1}}]})",
       "scenes/Bad.json: object 'UI' component 'Probe' field 'peer': 'Good' has 1 Probe, no index "
       "1"},
      {R"({"name": "UI", "components": [{"type": "Probe", "list": ["UI", "Nope"]}]})",
       "scenes/Bad.json: object 'UI' component 'Probe' field 'list': [1] no object 'Nope'"},
      {R"({"name": "UI", "components": [{"type": "Probe", "note": "Data/none"}]})",
       "scenes/Bad.json: object 'UI' component 'Probe' field 'note': no resource 'Data/none'"},
      {R"({"name": "UI", "components": [{"type": "Probe", "target": "."}]})",
       "scenes/Bad.json: object 'UI' component 'Probe' field 'target': '.' is a prefab's root; in "
       "a "
       "scene write the object's path"},
      {R"({"name": "UI", "chidren": []})", "scenes/Bad.json: object 'UI': unknown key 'chidren'"},
      {R"({"name": "UI", "position": "up"})",
       "scenes/Bad.json: object 'UI' field 'position': expected [x, y] or [x, y, z]"},
      {R"({"name": "UI", "layer": "Nope"})",
       "scenes/Bad.json: object 'UI' field 'layer': unknown layer 'Nope'"},
      {R"({"prefab": "Prefab/Nope", "name": "Hero"})",
       "scenes/Bad.json: object 'Hero': no prefab 'Prefab/Nope'"},
      {R"({"prefab": "Prefab/Rig", "name": "Hero", "overrides": {"body/hed": {}}})",
       "scenes/Bad.json: object 'Hero': override of 'body/hed': no such object in Prefab/Rig"},
      {R"({"prefab": "Prefab/Rig", "name": "Hero", "overrides": {"body/head": {"components": {"Probe": {"count": 1.5}}}}})",
       "scenes/Bad.json: object 'Hero/body/head' component 'Probe' field 'count': expected an "
       "integer"},
      {R"({"prefab": "Prefab/Rig", "name": "Hero", "overrides": {"body/head": {"components": {"Probe[1]": {}}}}})",
       "scenes/Bad.json: object 'Hero/body/head' component 'Probe[1]': no such component to "
       "override"},
      {R"({"prefab": "Prefab/Rig", "name": "Hero", "overrides": {"body": {"name": "torso"}}})",
       "scenes/Bad.json: object 'Hero/body': an override cannot rename an object: paths to it "
       "would "
       "break"},
  };
  ASSERT_TRUE(Resources::Load<Prefab>("Prefab/Rig"));  // its cached template is not a leak
  // Counted after Prefab/Rig is loaded, so the cases that instance it do not add its template to
  // the total. Any later rise means a failed load left objects behind.
  size_t liveBefore = Object::LiveCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // The case text becomes the second element of "objects", and "]}" closes the array and the
    // document.
    std::string text =
        std::string(R"({"objects": [{"name": "Good", "components": [{"type": "Probe"}]}, )") +
        c.object + "]}";
    std::string parseError;
    auto doc = DataFile::Parse(text, "scenes/Bad.json", parseError);
    // All the cases are well-formed JSON, so the errors expected below come from building the
    // tree, not from parsing.
    ASSERT_TRUE(doc) << parseError;
    // A new capture for each case, so a message logged by an earlier one cannot satisfy the check.
    LogCapture capture;
    auto res = DataFile::LoadScene(*doc, "scenes/Bad.json");
    EXPECT_FALSE(res.ok);
    ASSERT_FALSE(res.errors.empty());
    // Only the first error is pinned down; a case may report more after it.
    EXPECT_EQ(res.errors[0], c.error);
    EXPECT_TRUE(capture.Contains(c.error, LogLevel::Error));
    EXPECT_TRUE(res.roots.empty());
    EXPECT_TRUE(world.objects().empty());
    // No Tick runs between the load and this check, so a failed load has to remove its objects at
    // once and cannot leave them for the end of a frame.
    EXPECT_EQ(Object::LiveCount(), liveBefore);
  }
  // Not even the valid "Good" root woke in any case: nothing wakes until the whole file has been
  // built without errors.
  EXPECT_TRUE(Probe::awakeOrder.empty());

  std::string err;
  EXPECT_FALSE(DataFile::Parse("{\"objects\": [", "scenes/Cut.json", err));
  // rfind with position 0 can match only at the start, so this tests that the message begins with
  // the file name.
  EXPECT_EQ(err.rfind("scenes/Cut.json: ", 0), 0u) << err;
}

TEST_F(DataFileTest, DerivedPrefabsOverrideAndAddAcrossAChainOfBases) {
  // Asynchronously: the loader thread only parses, the tree is made on the main thread.
  auto request = Resources::LoadAsync<Prefab>("Prefab/SuperHero");
  // Ticking lets the main thread finish its share of the load. The loop sleeps at most 500 times 2
  // ms, about one second, so a stuck load fails the assertion below instead of hanging the test.
  for (int i = 0; i < 500 && !request->IsDone(); ++i) {
    world.Tick(0.016f);
    if (!request->IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(request->IsDone());
  auto prefab = request->asset();
  ASSERT_TRUE(prefab);
  GameObject* root = prefab->root();
  ASSERT_NE(root, nullptr);
  // A template belongs to no world, so ticking a world does not reach it.
  EXPECT_EQ(root->world(), nullptr);
  EXPECT_EQ(root->name, "SuperHero");
  EXPECT_EQ(root->tag, "Player");
  EXPECT_EQ(prefab->objects.size(), 7u);  // root, body, head, arms, armL, armR, bow

  GameObject* head = At(root, "body/head");
  GameObject* bow = At(root, "body/arms/armL/bow");
  GameObject* body = At(root, "body");
  ASSERT_TRUE(head && bow && body);

  auto* rootProbe = root->GetComponent<Probe>();
  EXPECT_EQ(rootProbe->label, "hero");       // from the middle prefab
  EXPECT_EQ(rootProbe->target.Get(), head);  // from the base, relative to the root
  ASSERT_EQ(rootProbe->list.size(), 2u);
  EXPECT_EQ(rootProbe->list[1].Get(), At(root, "body/arms/armR"));

  EXPECT_FALSE(head->activeSelf());
  EXPECT_EQ(head->transform()->localPosition(), glm::vec3(5, 1, 0));  // [5] changed only x
  auto* headProbe = head->GetComponent<Probe>();
  EXPECT_EQ(headProbe->tint, Color::Red());
  EXPECT_EQ(headProbe->count, 2);
  // References may also point upwards in the tree, here from the head back to the root.
  EXPECT_EQ(headProbe->target.Get(), root);

  auto* bowProbe = bow->GetComponent<Probe>();
  EXPECT_EQ(bowProbe->count, 9);
  EXPECT_EQ(bowProbe->target.Get(), head);
  EXPECT_EQ(bowProbe->peer.Get(), rootProbe);
  auto* bodyProbe = body->GetComponent<Probe>();
  ASSERT_NE(bodyProbe, nullptr);
  EXPECT_EQ(bodyProbe->label, "super");
  EXPECT_EQ(bodyProbe->target.Get(), bow);

  for (const auto& go : prefab->objects)
    for (Probe* pr : go->GetComponents<Probe>()) EXPECT_EQ(pr->awakeCount, -1);  // templates sleep

  // The base it came from is untouched.
  auto rig = Resources::Load<Prefab>("Prefab/Rig");
  // The derived root reads "hero" where Rig still reads "rig", so overrides must be applied to a
  // copy and not to the cached base.
  ASSERT_TRUE(rig);
  EXPECT_EQ(rig->root()->GetComponent<Probe>()->label, "rig");
  EXPECT_TRUE(At(rig->root(), "body/head")->activeSelf());
  EXPECT_EQ(At(rig->root(), "body/arms/armL/bow"), nullptr);
}

TEST_F(DataFileTest, HostileSceneFilesAreRejectedWithTheirName) {
  std::string deep = R"({"objects": [)";
  // Each round opens one object and one array, so the text gains 38000 levels of nesting.
  // Expecting the depth message, and not a complaint about the mismatched closers, shows that
  // parsing stops early.
  for (int i = 0; i < 19000; ++i) deep += R"({"name": "n", "children": [)";
  deep += std::string(19000, ']') + std::string(19000, '}');  // not even balanced: never read
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // 1e400 is beyond the largest double, about 1.8e308. The first case puts it outside any object,
  // so the range check has to cover the whole document and not just the fields that are read.
  const Case cases[] = {
      {"overflow in a note", R"({"_note": 1e400, "objects": []})", "number overflow"},
      {"overflow in a field", R"({"objects": [{"name": "A", "position": [1e400, 0]}]})",
       "number overflow"},
      {"nested objects", deep, "deeper than 64"},
  };
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("qv_datafile_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = dir / "Hostile.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it. Each case overwrites the previous one.
    std::ofstream(file, std::ios::binary) << c.text;
    LogCapture capture;
    auto res = DataFile::LoadSceneFile(file, "scenes/Hostile.json");
    EXPECT_FALSE(res.ok);
    ASSERT_EQ(res.errors.size(), 1u);
    // The message must carry the name passed in, not the temporary path the text was read from.
    EXPECT_EQ(res.errors[0].rfind("scenes/Hostile.json: ", 0), 0u) << res.errors[0];
    EXPECT_NE(res.errors[0].find(c.error), std::string::npos) << res.errors[0];
    EXPECT_TRUE(capture.Contains("scenes/Hostile.json", LogLevel::Error));
    EXPECT_TRUE(world.objects().empty());
  }
  fs::remove_all(dir);
}

TEST_F(DataFileTest, RootsDestroyedBeforeActivationAreLeftOut) {
  std::string error;
  auto doc = DataFile::Parse(
      R"({"objects": [{"name": "Kept", "components": [{"type": "Probe"}]},
                      {"name": "Gone", "components": [{"type": "Probe"}]}]})",
      "scenes/Two.json", error);
  ASSERT_TRUE(doc) << error;
  // The callback runs once the roots are built but before any of them wakes. DestroyImmediate
  // takes effect at once, so the loader must notice that the second root is gone before it
  // activates the list and returns it.
  auto res = DataFile::LoadScene(*doc, "scenes/Two.json", [](const std::vector<GameObject*>& b) {
    ASSERT_EQ(b.size(), 2u);
    DestroyImmediate(b[1]);
  });
  EXPECT_TRUE(res.ok);
  ASSERT_EQ(res.roots.size(), 1u);
  EXPECT_EQ(res.roots[0]->name, "Kept");
  EXPECT_EQ(Probe::awakeOrder, std::vector<std::string>{"Kept"});
}

// A prefab that fails to build comes back as null, with the reason only in the log. The cycle
// message lists the chain in loading order and repeats the first name at the end.
TEST_F(DataFileTest, BrokenAndCyclicPrefabsDoNotLoad) {
  LogCapture capture;
  EXPECT_FALSE(Resources::Load<Prefab>("Prefab/Broken"));
  EXPECT_TRUE(capture.Contains(
      "Prefab/Broken.prefab.json: object 'Broken/part' component 'Probe' field 'count': expected "
      "an integer",
      LogLevel::Error));
  EXPECT_FALSE(Resources::Load<Prefab>("Prefab/CycleA"));
  EXPECT_TRUE(capture.Contains("prefab cycle: Prefab/CycleA -> Prefab/CycleB -> Prefab/CycleA",
                               LogLevel::Error));
}

// A path written in a prefab starts at the instance's root, so "body/head" works under any
// instance name, while a path written in the scene starts at the scene's roots.
TEST_F(DataFileTest, InstancesInScenesAndPrefabsReadPathsFromTheFileTheyAreWrittenIn) {
  auto res = DataFile::LoadSceneFile(kRoot / "scenes/Instances.json", "scenes/Instances.json");
  ASSERT_TRUE(res.ok) << (res.errors.empty() ? "" : res.errors[0]);
  ASSERT_EQ(res.roots.size(), 3u);
  GameObject* panel = At(res.roots[0], "GamePanel");
  GameObject* hero = res.roots[1];
  EXPECT_EQ(hero->name, "Hero1");
  EXPECT_EQ(hero->transform()->localPosition(), glm::vec3(2, 0, 0));
  auto heroProbes = ProbesOn(hero);
  ASSERT_EQ(heroProbes.size(), 2u);
  EXPECT_EQ(heroProbes[0]->target.Get(), At(hero, "body/head"));  // prefab path, from the instance
  // The path already begins with Hero1, so the instance had its scene name and its resolved target
  // before Awake ran.
  EXPECT_EQ(heroProbes[0]->awakeTarget, "Hero1/body/head");
  EXPECT_EQ(heroProbes[1]->label, "scene");
  EXPECT_EQ(heroProbes[1]->target.Get(), At(hero, "body/head"));            // scene path
  EXPECT_EQ(At(hero, "body")->GetComponent<Probe>()->target.Get(), panel);  // scene override
  EXPECT_EQ(At(hero, "body/head")->GetComponent<Probe>()->awakeCount, -1);  // inactive in Hero

  GameObject* left = At(res.roots[2], "left");
  GameObject* right = At(res.roots[2], "right");
  ASSERT_TRUE(left && right);
  // left and right are separate instances with the same inner paths. Each must reach its own
  // body/head, while this peer deliberately crosses from one to the other.
  EXPECT_EQ(left->GetComponent<Probe>()->peer.Get(), right->GetComponent<Probe>());
  EXPECT_EQ(left->GetComponent<Probe>()->target.Get(), At(left, "body/head"));
  EXPECT_EQ(right->GetComponent<Probe>()->target.Get(), At(right, "body/head"));
  EXPECT_EQ(At(right, "body/arms/armL/bow")->GetComponent<Probe>()->peer.Get(),
            right->GetComponent<Probe>());
}

TEST_F(DataFileTest, InstantiateOfALoadedPrefabRemapsInternalReferencesAndKeepsExternalOnes) {
  auto prefab = Resources::Load<Prefab>("Prefab/Hero");
  ASSERT_TRUE(prefab);
  GameObject* outside = GameObject::Create("outside");
  GameObject* tmplArmR = At(prefab->root(), "body/arms/armR");
  // The reference is added to the loaded template itself, so both copies made below inherit a
  // target that lies outside the prefab's tree.
  tmplArmR->AddComponent<Probe>()->target = outside;  // on the template: never awakes

  GameObject* a = Instantiate(*prefab);
  // glm::quat takes w first, so (1, 0, 0, 0) is the identity rotation and only the position
  // differs from the template.
  GameObject* b = Instantiate(*prefab, glm::vec3(4, 0, 0), glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(a && b);
  // Checking both copies shows that the second one refers to its own objects and not to those of
  // the first or of the template.
  for (GameObject* copy : {a, b}) {
    auto* p = copy->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->target.Get(), At(copy, "body/head"));
    EXPECT_EQ(p->awakeTarget, copy->name + "/body/head");
    ASSERT_EQ(p->list.size(), 2u);
    EXPECT_EQ(p->list[0].Get(), At(copy, "body/arms/armL"));
    EXPECT_EQ(p->note, prefab->root()->GetComponent<Probe>()->note);  // same asset
    EXPECT_EQ(At(copy, "body/arms/armL/bow")->GetComponent<Probe>()->peer.Get(), p);
    EXPECT_EQ(At(copy, "body/arms/armR")->GetComponent<Probe>()->target.Get(), outside);
  }
  EXPECT_EQ(tmplArmR->GetComponent<Probe>()->awakeCount, -1);
  EXPECT_FLOAT_EQ(b->transform()->position().x, 4.0f);
}

// Saving, loading and saving again must give equal JSON. The comparison is with the first save and
// not with the fixture, since a hand-written file may express the same tree differently.
TEST_F(DataFileTest, SavedTreesLoadBackToTheSameFile) {
  auto res = DataFile::LoadSceneFile(kRoot / "scenes/Basic.json", "scenes/Basic.json");
  ASSERT_TRUE(res.ok);
  nlohmann::json saved = DataFile::SaveScene(res.roots);
  {
    // The first scene is still alive in the outer world while this one loads, so equal paths exist
    // twice.
    World other;
    auto again = DataFile::LoadScene(saved, "saved.json");
    ASSERT_TRUE(again.ok) << (again.errors.empty() ? "" : again.errors[0]);
    EXPECT_EQ(DataFile::SaveScene(again.roots), saved);
    auto probes = ProbesOn(At(again.roots[1], "GamePanel"));
    ASSERT_EQ(probes.size(), 2u);
    // This Probe is the second on its object and refers to itself, so the saved reference needs an
    // index as well as a path; without it the first Probe would be found.
    EXPECT_EQ(probes[1]->peer.Get(), probes[1]);
    // The peer must be the newly loaded Player's Probe and not the one in the first scene.
    EXPECT_EQ(probes[0]->peer.Get(), again.roots[0]->GetComponent<Probe>());
  }

  auto hero = Resources::Load<Prefab>("Prefab/Hero");
  ASSERT_TRUE(hero);
  // A prefab can be assembled by hand: path and document are filled in first, then BuildPrefab
  // creates the objects, and only after that is root() used.
  PrefabFile copy;
  copy.path = "Test/SavedHero";
  copy.document = DataFile::Save(hero->root());
  // Saved paths are relative to the saved root, so the root's own name does not appear and the
  // tree can be rebuilt under another name.
  EXPECT_EQ(copy.document["components"][0]["target"], "body/head");
  // Kept as a separate copy, so the final comparison does not depend on what BuildPrefab does with
  // the document it is given.
  nlohmann::json first = copy.document;
  ASSERT_TRUE(DataFile::BuildPrefab(copy).ok);
  EXPECT_EQ(DataFile::Save(copy.root()), first);
  EXPECT_EQ(At(copy.root(), "body/arms/armL/bow")->GetComponent<Probe>()->peer.Get(),
            copy.root()->GetComponent<Probe>());
}

}  // namespace
// Makes the type known under the name that data files give in "type"; an unregistered name such as
// 'Nope' is an error.
QV_REGISTER_COMPONENT(Probe)
}  // namespace qv
