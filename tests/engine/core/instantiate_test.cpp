/*
 * Checks that Instantiate yields an independent tree: references among the copied objects lead to
 * their copies, and references to anything outside still lead to the original target. Link carries
 * single, component and list references, and its Awake records whether the fields were filled in
 * time.
 */
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/instantiate.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace qv {
namespace {

class Link : public Component {
  QV_COMPONENT(Link)

 public:
  int count = 0;
  std::string label;
  Handle<GameObject> target;
  Handle<Link> peer;
  std::vector<Handle<GameObject>> list;
  // Not reflected, so a 7 here can only come from Awake having run after count was copied.
  int awakeSawCount = -1;
  void Reflect(Reflector& r) override {
    r.Field("count", count);
    r.Field("label", label);
    r.Field("target", target);
    r.Field("peer", peer);
    r.Field("list", list);
  }
  void Awake() override { awakeSawCount = count; }
};

TEST(InstantiateTest, CopiesTreeRemapsInternalReferencesKeepsExternalOnes) {
  World world;
  GameObject* outside = GameObject::Create("outside");
  GameObject* root = GameObject::Create("root");
  GameObject* arm = GameObject::Create("arm", root->transform());
  GameObject* hand = GameObject::Create("hand", arm->transform());
  hand->transform()->SetLocalPosition({1, 2, 0});
  root->tag = "Player";
  auto* a = root->AddComponent<Link>();
  auto* b = hand->AddComponent<Link>();
  a->count = 7;
  a->label = "弓";
  a->target = hand;
  a->peer = b;
  // One element lies inside the tree and one outside, so remapping has to be decided element by
  // element.
  a->list = {arm, outside};
  b->target = outside;
  // a and b refer to each other, so both copies must exist before either reference can be
  // remapped.
  b->peer = a;

  GameObject* copy = Instantiate(root, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->tag, "Player");
  Transform* copyHand = copy->transform()->Find("arm/hand");
  ASSERT_NE(copyHand, nullptr);
  // The hand's local x of 1 plus the new root x of 5 gives 6.
  EXPECT_FLOAT_EQ(copyHand->position().x, 6.0f);
  auto* ca = copy->GetComponent<Link>();
  auto* cb = copyHand->gameObject()->GetComponent<Link>();
  ASSERT_TRUE(ca && cb);
  EXPECT_EQ(ca->awakeSawCount, 7);  // fields are in place before Awake
  EXPECT_EQ(ca->label, "弓");
  EXPECT_EQ(ca->target.Get(), copyHand->gameObject());
  EXPECT_EQ(ca->peer.Get(), cb);
  EXPECT_EQ(cb->peer.Get(), ca);
  ASSERT_EQ(ca->list.size(), 2u);
  EXPECT_EQ(ca->list[0].Get(), copy->transform()->Find("arm")->gameObject());
  EXPECT_EQ(ca->list[1].Get(), outside);
  EXPECT_EQ(cb->target.Get(), outside);
  // The original is untouched.
  EXPECT_EQ(a->target.Get(), hand);

  // Only hand is copied this time, so a, which was internal to the first copy, now counts as
  // external.
  auto* cc = Instantiate(b);  // a component copies its object and returns its twin
  ASSERT_NE(cc, nullptr);
  EXPECT_NE(cc, b);
  EXPECT_EQ(cc->peer.Get(), a);  // outside the copied tree: kept
}

}  // namespace
QV_REGISTER_COMPONENT(Link)
}  // namespace qv
