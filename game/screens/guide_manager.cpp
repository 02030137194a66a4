/*
 * Steps the player through the tutorial panels and, independently, logs in to the game server.
 * Start shows the first panel if "guide" is still 0, then connects; each Click sends a menu step
 * and calls NextGuide. On the network side, the connect completion sends the first message,
 * FixedUpdate polls the channel, and OnRecv dispatches replies to OnRequestID or OnLogin. The
 * panels depend on guideId, the login on UIDLogin and the socket.
 */
#include "game/screens/guide_manager.h"

#include <iterator>

#include "engine/core/config.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "engine/core/registry.h"
#include "engine/ui/button.h"
#include "game/menu/ui_start.h"

namespace qv::game {
namespace {
GuideManager* gInstance = nullptr;
}

QV_REGISTER_COMPONENT(GuideManager)

GuideManager* GuideManager::Instance() { return gInstance; }

GuideManager::~GuideManager() {
  socket.reset();
  if (gInstance == this) gInstance = nullptr;
}

void GuideManager::Reflect(Reflector& r) {
  r.Field("guidePanels", guidePanels);
  r.Field("deleteData", deleteData);
  r.Field("hostLogin", hostLogin);
  r.Field("portLogin", portLogin);
}

void GuideManager::RegisterMessages(MessageTable<GuideManager>& m) {
  m.Add("Click", &GuideManager::Click);
  m.Add("NextGuide", &GuideManager::NextGuide);
}

void GuideManager::Awake() {
  if (gInstance && gInstance != this) {
    Destroy(gameObject());
    return;
  }
  gInstance = this;
  DontDestroyOnLoad(gameObject());
}

void GuideManager::Start() {
  // A duplicate that still gets here must start neither a tutorial nor a login.
  if (gInstance != this) return;
  if (deleteData) {
    // Comes before "guide" and "UID" are read, so the wipe brings back the tutorial and makes the
    // login ask for a new id.
    Prefs::DeleteAll();
    Prefs::Save();
  }
  guideId = 0;
  if (Prefs::GetInt("guide") == 0) NextGuide();
  UIDLogin = Prefs::GetString("UID");
  nickname = Prefs::GetString("NICKNAME");
  Connect();
}

// Shows the panel at guideId, hides the others, then advances. With five panels, the first call
// shows panel 0 and leaves guideId at 1; the fifth shows panel 4, leaves 5 and stores "guide". The
// last confirm calls it once more: no index matches 5, so every panel is hidden.
void GuideManager::NextGuide() {
  for (int k = 0; k < int(guidePanels.size()); ++k) {
    GameObject* panel = guidePanels[size_t(k)].Get();
    if (!panel) continue;
    if (k != guideId) {
      panel->SetActive(false);
      continue;
    }
    panel->SetActive(true);
    Transform* confirm = panel->transform()->Find("QueDingButton");
    auto* button = confirm ? confirm->gameObject()->GetComponent<ui::Button>() : nullptr;
    if (button) {
      Handle<GuideManager> me = this;
      // Each panel is shown once, so each button gets the one listener.
      button->onClick.AddListener([me] {
        if (GuideManager* guide = me.Get()) guide->Click();
      });
    } else {
      QV_LOG_ERROR("guide panel " << panel->name << " has no QueDingButton");
    }
  }
  guideId += 1;
  if (guideId >= int(guidePanels.size())) {
    Prefs::SetInt("guide", 1);
    Prefs::Save();
  }
}

bool GuideManager::StepShown() const {
  for (const Handle<GameObject>& panel : guidePanels)
    if (GameObject* go = panel.Get(); go && go->activeInHierarchy()) return true;
  return false;
}

void GuideManager::Click() {
  GameObject* menu = GameObject::Find("UIStartAdded");
  // Without the menu the step cannot be sent, so the panel stays and guideId does not advance.
  if (!menu) return;
  // NextGuide has already advanced guideId, so the confirm on panel 0 finds 1 and sends
  // "ButtonMode_Click". The range check keeps a larger guideId from reading past kSteps.
  if (guideId >= 1 && guideId < int(std::size(kSteps))) menu->SendMessage(kSteps[guideId]);
  NextGuide();
}

void GuideManager::Connect() {
  // The index is the message number; slot 0 stays empty.
  handlers.assign(kHandlerSlots, nullptr);
  handlers[1] = [this](const nlohmann::json& jd) { OnRequestID(jd); };
  handlers[2] = [this](const nlohmann::json& jd) { OnLogin(jd); };
  if (socket) socket->Close();
  socket = std::make_unique<Net::TCPSocket>();
  socket->onRecv = [this](const std::string& line) { OnRecv(line); };
  lossLogged_ = false;
  std::string host =
      hostLogin.empty() ? Config::GetString("net.gameServerHost", "127.0.0.1") : hostLogin;
  int port = portLogin > 0 ? portLogin : Config::GetInt("net.gameServerPort", 23839);
  // The completion runs on the network thread: it touches only the channel and
  // the flag, and what it sends is decided here.
  Net::TCPSocket* channel = socket.get();
  std::atomic<bool>* connected = &IsConnected;
  // Without a stored id the exchange takes two rounds: request an id, then log in with it from
  // OnRequestID. With one, the login goes out directly. The text is built here and copied into the
  // completion, so the network thread does not read UIDLogin.
  std::string first = UIDLogin.empty() ? Net::RequestIdMessage() : Net::LoginMessage(UIDLogin);
  socket->Connect(host, port, [channel, connected, first] {
    *connected = true;
    channel->Send(first);
  });
}

void GuideManager::OnRecv(const std::string& line) {
  QV_LOG_ERROR("[RECV]UILogin " << Net::ForLog(line));
  Net::Dispatch(line, handlers, "GuideManager");
}

void GuideManager::OnRequestID(const nlohmann::json& jd) {
  // Kept in memory for now; OnLogin writes it to the settings, so a login cut short here leaves no
  // new id stored.
  UIDLogin = Net::Text(jd, "UID");
  if (socket) socket->Send(Net::LoginMessage(UIDLogin));
}

void GuideManager::OnLogin(const nlohmann::json& jd) {
  std::string uid = Net::Text(jd, "UID");
  std::string name = Net::Text(jd, "nickname");
  // The server's answer replaces the id that was sent, and both fields are set before ShowNickName
  // so the menu can read the new name.
  UIDLogin = uid;
  nickname = name;
  Prefs::SetString("UID", UIDLogin);
  Prefs::SetString("NICKNAME", nickname);
  Prefs::Save();
  // The menu may already be showing "not logged in".
  if (UIStart* menu = UIStart::Instance()) menu->ShowNickName();
  // Its whole purpose is done. Closed, not destroyed: this runs inside its Update.
  if (socket) socket->Close();
  IsConnected = false;
}

void GuideManager::FixedUpdate() {
  Net::Poll(socket.get(), IsConnected, lossLogged_, kLossMessage);
}

void GuideManager::OnDestroy() {
  // A duplicate being destroyed must not clear the live guide's entry.
  if (gInstance != this) return;
  gInstance = nullptr;
  // Before the fields the handlers use go: no completion runs after this.
  socket.reset();
  IsConnected = false;
}

}  // namespace qv::game
