/*
 * Copies an object tree by walking the source once to number its objects, building one new object
 * per number, and then passing each registered component's fields through JSON into its copy. The
 * context holds the shared state: the source and copy lists run in parallel, so a position in one
 * names the counterpart in the other. The stages depend on their order: hierarchy, poses,
 * components, fields, placement and finally activation. A null source or a missing world gives a
 * logged error and null, while an unregistered component type costs only that component.
 */
#include "engine/core/instantiate.h"

#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/world.h"

namespace qv {
namespace {

// Writes references as positions inside the source tree and reads them back
// as the matching objects of the copy.
class CloneContext final : public RefContext {
 public:
  // Parallel to dst: dst[i] is the copy of src[i], and position 0 is the root.
  std::vector<const GameObject*> src;
  std::vector<GameObject*> dst;
  // Reverse of src; being listed here is what makes a reference count as inside the tree.
  std::unordered_map<const GameObject*, size_t> index;
  // Assets are shared, not copied. The JSON holds a position in this list, which also keeps each
  // asset alive until the load.
  std::vector<std::shared_ptr<Asset>> assets;

  nlohmann::json SaveObject(GameObject* go) override {
    if (!go) return nullptr;
    // The object at position 2 is written as {"$local": 2} and loads as dst[2].
    if (auto it = index.find(go); it != index.end()) return {{"$local", it->second}};
    return {{"$id", go->GetInstanceId()}};
  }
  GameObject* LoadObject(const nlohmann::json& j, std::string&) override {
    if (j.is_null()) return nullptr;
    if (j.contains("$local")) return dst[j["$local"].get<size_t>()];
    return static_cast<GameObject*>(Object::FromInstanceId(j["$id"].get<uint64_t>()));
  }
  nlohmann::json SaveComponent(Component* c) override {
    if (!c) return nullptr;
    GameObject* go = c->gameObject();
    if (auto it = index.find(go); it != index.end()) {
      // One object can carry several components of one type, so the position is stored, not just
      // the owner.
      size_t k = 0;
      for (; k < go->components().size(); ++k)
        if (go->components()[k].get() == c) break;
      return {{"$local", it->second}, {"$c", k}};
    }
    return {{"$id", c->GetInstanceId()}};
  }
  Component* LoadComponent(const nlohmann::json& j, const char*,
                           const std::function<bool(Component*)>& isType, std::string&) override {
    if (j.is_null()) return nullptr;
    Component* c = nullptr;
    if (j.contains("$local")) {
      GameObject* go = dst[j["$local"].get<size_t>()];
      size_t k = j["$c"].get<size_t>();
      // Unregistered components are not copied, so positions may shift: fall back to type.
      if (k < go->components().size() && isType(go->components()[k].get()))
        c = go->components()[k].get();
      else
        for (auto& comp : go->components())
          if (isType(comp.get())) {
            c = comp.get();
            break;
          }
    } else {
      // Nothing proves the type at this cast; the isType test on the return decides whether the
      // result is used.
      c = static_cast<Component*>(Object::FromInstanceId(j["$id"].get<uint64_t>()));
    }
    return c && isType(c) ? c : nullptr;
  }
  nlohmann::json SaveAsset(const std::shared_ptr<Asset>& a) override {
    if (!a) return nullptr;
    assets.push_back(a);
    return {{"$asset", assets.size() - 1}};
  }
  bool LoadAsset(const nlohmann::json& j, std::shared_ptr<Asset>& out) override {
    if (!j.is_object() || !j.contains("$asset")) return false;
    out = assets[j["$asset"].get<size_t>()];
    return true;
  }
};

// Numbers parents before their children: a root with children A and B, where A has child A1, gives
// root 0, A 1, A1 2, B 3.
void Collect(const GameObject* go, CloneContext& ctx) {
  ctx.index[go] = ctx.src.size();
  ctx.src.push_back(go);
  for (Transform* c : go->transform()->children()) Collect(c->gameObject(), ctx);
}

GameObject* CloneTree(const GameObject* original, Transform* parent, const glm::vec3* position,
                      const glm::quat* rotation) {
  if (!original) {
    QV_LOG_ERROR("Instantiate of a null object");
    return nullptr;
  }
  if (!World::Current()) {
    QV_LOG_ERROR("Instantiate without a running world");
    return nullptr;
  }
  CloneContext ctx;
  Collect(original, ctx);

  // Build the copy inactive so no callback sees a half-copied object.
  for (size_t i = 0; i < ctx.src.size(); ++i) {
    const GameObject* s = ctx.src[i];
    GameObject* d = GameObject::Create(s->name);
    // Only the root is forced inactive. Children keep their own flag, and are linked under the
    // root before any component is attached.
    if (i == 0)
      d->SetActive(false);
    else
      d->SetActive(s->activeSelf());
    d->tag = s->tag;
    d->SetLayer(s->layer());
    ctx.dst.push_back(d);
  }
  // Starts at 1 because the root's parent may lie outside the tree; every other parent was
  // numbered by Collect.
  for (size_t i = 1; i < ctx.src.size(); ++i) {
    const GameObject* sp = ctx.src[i]->transform()->parent()->gameObject();
    ctx.dst[i]->transform()->SetParent(ctx.dst[ctx.index[sp]]->transform(), false);
  }
  for (size_t i = 0; i < ctx.src.size(); ++i) {
    Transform* st = ctx.src[i]->transform();
    Transform* dt = ctx.dst[i]->transform();
    dt->SetLocalPosition(st->localPosition());
    dt->SetLocalRotation(st->localRotation());
    dt->SetLocalScale(st->localScale());
  }

  // Components first (references may point at any of them), then fields.
  std::vector<std::pair<const Component*, Component*>> pairs;
  for (size_t i = 0; i < ctx.src.size(); ++i) {
    for (const auto& sc : ctx.src[i]->components()) {
      // The copy already has a transform, and its pose was set above.
      if (dynamic_cast<const Transform*>(sc.get())) continue;
      auto made = ComponentRegistry::Create(sc->TypeName());
      if (!made) {
        QV_LOG_WARN("Instantiate: component type '" << sc->TypeName() << "' on '"
                                                    << ctx.src[i]->name
                                                    << "' is not registered; not copied");
        continue;
      }
      made->SetEnabled(sc->enabled());
      Component* dc = ctx.dst[i]->AttachComponent(std::move(made));
      pairs.emplace_back(sc.get(), dc);
    }
  }
  // Each pair goes through its own JSON object, but all share ctx, so asset positions keep
  // counting up from one component to the next.
  for (auto& [sc, dc] : pairs) {
    nlohmann::json data = nlohmann::json::object();
    Reflector save(data, false, &ctx);
    const_cast<Component*>(sc)->Reflect(save);
    Reflector load(data, true, &ctx);
    dc->Reflect(load);
    for (const auto& e : load.errors())
      QV_LOG_ERROR("Instantiate: " << sc->TypeName() << " on '" << dc->gameObject()->name << "' "
                                   << e);
  }

  GameObject* root = ctx.dst[0];
  if (parent) root->transform()->SetParent(parent, false);
  // The world pose must come after parenting, which keeps local values. Under an unrotated,
  // unscaled parent at x = 10, asking for x = 3 gives 3 this way; the other order would give 13.
  if (position) root->transform()->SetPosition(*position);
  if (rotation) root->transform()->SetRotation(*rotation);
  // Last step, so activation finds fields, parent and pose in place. A copy of an inactive
  // original stays inactive.
  root->SetActive(original->activeSelf());
  return root;
}

}  // namespace

GameObject* Instantiate(const GameObject* original, Transform* parent) {
  return CloneTree(original, parent, nullptr, nullptr);
}

GameObject* Instantiate(const GameObject* original, const glm::vec3& position,
                        const glm::quat& rotation, Transform* parent) {
  return CloneTree(original, parent, &position, &rotation);
}

}  // namespace qv
