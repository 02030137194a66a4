// Battlefield props: the birds' wing beat, the mode background, self-hiding
// objects and the fragments' burst.

#include "engine/physics/box_collider2d.h"
#include "engine/physics/circle_collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/combat/background.h"
#include "game/combat/bird.h"
#include "game/combat/boom_effect.h"
#include "game/combat/coins.h"
#include "game/combat/coins_container.h"
#include "game/combat/hide_object.h"
#include "tests/game/combat/combat_fixture.h"

namespace qv::game::combat_test {
namespace {

using Props = CombatArena;

TEST_F(Props, ABirdBeatsItsWingsBackAndForth) {
  auto prefab = Resources::Load<Prefab>("Prefab/Bird2");
  ASSERT_TRUE(prefab);
  GameObject* go = Instantiate(*prefab);
  EXPECT_EQ(go->tag, "bird");
  auto* bird = go->GetComponent<Bird>();
  ASSERT_EQ(bird->sprites.size(), 4u);
  // Holds a frame number only when it differs from the last one, so the list shows the order of
  // frames however many steps each one lasts.
  std::vector<int> seen{bird->frame()};
  for (int i = 0; i < 60; ++i) {
    game().Step();
    if (bird->frame() != seen.back()) seen.push_back(bird->frame());
    // The renderer must show the new sprite in the same step in which the frame number changes.
    EXPECT_EQ(bird->render->sprite, bird->sprites[size_t(bird->frame())]);
  }
  // Asserted first, because the comparison below reads eight entries. The order runs 0 to 3 and
  // back to 0 without repeating a frame at either end.
  ASSERT_GE(seen.size(), 8u);
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 8),
            (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1}));
}

TEST_F(Props, TheBackgroundOfTheModeAlone) {
  // The mode is set before the prefab is instantiated, so the backgrounds find it on their first
  // step.
  UserData::Instance().mode = BattleMode::PVP;
  GameObject* all = Instantiate(*Resources::Load<Prefab>("Prefab/Backgrounds"));
  game().Step();
  for (const char* name : {"Level", "Hunter", "Apple", "PVP", "Endless"})
    EXPECT_EQ(all->transform()->Find(name)->gameObject()->activeSelf(), std::string(name) == "PVP")
        << name;
}

TEST_F(Props, HideObjectSwitchesItselfOff) {
  GameObject* now = GameObject::Create("now");
  // Switched off before the component is added, so that the delay is already 0 when the object is
  // enabled; on an active object the component would be enabled before the assignment.
  now->SetActive(false);
  now->AddComponent<HideObject>()->delay = 0;
  now->SetActive(true);
  EXPECT_FALSE(now->activeSelf()) << "in the same step";

  GameObject* later = GameObject::Create("later");
  later->AddComponent<HideObject>()->delay = 1;  // awake and enabled at once: waiting
  Time::SetTimeScale(0);
  game().StepSeconds(2);
  EXPECT_TRUE(later->activeSelf()) << "a pause holds the wait";
  Time::SetTimeScale(1);
  // Together with the next wait this brackets the delay of 1 s: still on after 0.9 s, off after
  // 1.1 s. The 2 s spent at time scale 0 count for nothing.
  game().StepSeconds(0.9f);
  EXPECT_TRUE(later->activeSelf());
  game().StepSeconds(0.2f);
  EXPECT_FALSE(later->activeSelf());
  later->SetActive(true);
  // Half a second is less than the delay, so the object must still be on; time left over from the
  // first wait would not explain a switch-off here.
  game().StepSeconds(0.5f);
  EXPECT_TRUE(later->activeSelf()) << "each switch-on waits anew";
}

TEST_F(Props, ABurstFlingsItsFragmentsOutAndUp) {
  auto prefab = Resources::Load<Prefab>("Prefab/BoomEffect");
  ASSERT_TRUE(prefab);
  GameObject* boom = Instantiate(*prefab, glm::vec3(0, 2, 0), glm::quat(1, 0, 0, 0));
  // Several children are needed beforehand, or the single child left after the burst would prove
  // nothing.
  ASSERT_GT(boom->transform()->childCount(), 3);
  game().Step(2);  // plays in its Start
  EXPECT_EQ(boom->transform()->childCount(), 1) << "only the smoke stays";
  int embers = 0;
  // The embers have left the effect's transform, so they are looked for in the whole world.
  for (GameObject* go : World::Current()->objects())
    if (go->name.rfind("Ember", 0) == 0 && !go->IsDestroyPending()) {
      ++embers;
      EXPECT_TRUE(go->activeSelf());
      EXPECT_EQ(go->transform()->parent(), nullptr);
      EXPECT_EQ(go->GetComponent<Rigidbody2D>()->bodyType(), RigidbodyType2D::Dynamic);
      EXPECT_GT(go->GetComponent<Rigidbody2D>()->velocity().y, 0.0f) << "up and out";
    }
  EXPECT_EQ(embers, 6);
  game().StepSeconds(2.1f);
  EXPECT_EQ(CountNamed("Ember0"), 0) << "fragments last 2 s";

  // The forces are random, so the limits are checked over 200 draws. RandomForce has a length of
  // 200 to 400 with neither part negative; RandomForce2 has 100 to 200 and is held only to a y
  // that is not negative, so its x may point either way.
  for (int i = 0; i < 200; ++i) {
    glm::vec2 f = BoomEffect::RandomForce();
    EXPECT_GE(f.x, 0.0f);
    EXPECT_GE(f.y, 0.0f);
    EXPECT_GE(glm::length(f), 200.0f - 1e-3f);
    EXPECT_LE(glm::length(f), 400.0f + 1e-3f);
    glm::vec2 g = BoomEffect::RandomForce2();
    EXPECT_GE(g.y, 0.0f);
    EXPECT_GE(glm::length(g), 100.0f - 1e-3f);
    EXPECT_LE(glm::length(g), 200.0f + 1e-3f);
  }
}

// A falling effect that touches the ground splats: its sprite hides and its fragments fly
// up. The apple's collider is a trigger, other effects' are solid; both ways count, and
// only the ground does.
TEST_F(Props, AFallingEffectSplatsOnTheGroundOnly) {
  const struct {
    const char* what;
    bool trigger;
    bool onShelf;  // lands on a plain static box above the ground instead
    bool splats;
  } cases[] = {{"solid onto the ground", false, false, true},
               {"trigger onto the ground", true, false, true},
               {"solid onto a shelf", false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* shelf = nullptr;
    if (c.onShelf) {
      // The shelf's top is at -2 + 0.25 = -1.75, and the apple's lowest point starts at -1 - 0.2 =
      // -1.2, so it lands after 0.55 units, well above the ground.
      shelf = GameObject::Create("Shelf");
      shelf->transform()->SetPosition({0, -2.0f, 0});
      shelf->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Static);
      shelf->AddComponent<BoxCollider2D>()->SetSize({4, 0.5f});
    }
    GameObject* apple = GameObject::Create("FallingApple");
    apple->SetLayer(std::string_view("Enemy"));
    apple->transform()->SetPosition({0, -1.0f, 0});
    auto* sprite = apple->AddComponent<SpriteRenderer>();
    apple->AddComponent<CircleCollider2D>()->SetRadius(0.2f);
    // The trigger flag decides which kind of contact the physics reports, so the table tries both
    // against the ground.
    apple->GetComponent<CircleCollider2D>()->SetIsTrigger(c.trigger);
    apple->AddComponent<Rigidbody2D>();
    apple->AddComponent<BoomEffect>();
    // Handles, not pointers: the fragments destroy themselves after the burst, and a handle can
    // then be tested where a pointer would dangle.
    std::vector<Handle<GameObject>> chunks;
    for (int i = 0; i < 2; ++i) {
      GameObject* chunk = GameObject::Create("Chunk" + std::to_string(i));
      // Passing false keeps the local pose, which places the chunk on the apple.
      chunk->transform()->SetParent(apple->transform(), false);
      chunk->SetLayer(std::string_view("IgnoreAllExceptGround"));
      // Kinematic and inactive until the burst, so a chunk neither falls nor collides by itself;
      // becoming active is the sign the wait below looks for.
      chunk->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
      chunk->AddComponent<CircleCollider2D>()->SetRadius(0.05f);
      chunk->SetActive(false);
      chunks.emplace_back(chunk);
    }
    // Two seconds of fall cover the 3.2 units down to the ground's top.
    bool burst = game().StepUntil([&] { return chunks[0] && chunks[0]->activeSelf(); }, 2.0f);
    // On the shelf the wait runs its full two seconds and returns false, which is the expected
    // result there.
    EXPECT_EQ(burst, c.splats);
    EXPECT_EQ(!sprite->enabled(), c.splats);
    if (c.splats) {
      game().Step();  // the push acts in the next physics step
      for (const Handle<GameObject>& chunk : chunks) {
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->transform()->parent(), nullptr);
        auto* body = chunk->GetComponent<Rigidbody2D>();
        EXPECT_EQ(body->bodyType(), RigidbodyType2D::Dynamic);
        EXPECT_GT(glm::length(body->velocity()), 1.0f) << "flung";
      }
      game().StepSeconds(2.1f);
      EXPECT_FALSE(chunks[0]) << "fragments last 2 s";
    }
    // After a splat the fragments have no parent, so destroying the apple would not remove any
    // that remain. The step then clears the world, so that the next apple does not land on
    // leftovers.
    for (const Handle<GameObject>& chunk : chunks)
      if (chunk) Destroy(chunk.Get());
    Destroy(apple);
    if (shelf) Destroy(shelf);
    game().Step();
  }
}

TEST_F(Props, CoinDisplays) {
  GameObject* label = GameObject::Create("label");
  auto* text = label->AddComponent<ui::Text>();
  label->AddComponent<Coins>()->coinsText = text;
  UserData::Instance().coins = 345;
  game().Step();
  EXPECT_EQ(text->text, "345");
  UserData::Instance().coins = 0;
  // The label follows the coins on each step, and zero is written as a digit, not left empty.
  game().Step();
  EXPECT_EQ(text->text, "0");

  GameObject* row = GameObject::Create("row");
  // Six images for a list of five: the container takes the first five children in order and leaves
  // out the last.
  for (int i = 0; i < 6; ++i) GameObject::Create("d", row->transform())->AddComponent<ui::Image>();
  auto* digits = row->AddComponent<CoinsContainer>();
  const auto& golds = digits->golds();
  ASSERT_EQ(golds.size(), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(golds[size_t(i)].Get(), row->transform()->GetChild(i)->GetComponent<ui::Image>());
  // A later child must not lead to a new list; both calls return a reference to the same object,
  // so the addresses are compared.
  GameObject::Create("late", row->transform())->AddComponent<ui::Image>();
  EXPECT_EQ(&digits->golds(), &golds) << "built once";
}

}  // namespace
}  // namespace qv::game::combat_test
