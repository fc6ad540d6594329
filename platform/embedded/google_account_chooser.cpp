/*
 * Builds a modal account chooser from UI objects and turns a click, a key press or the window's
 * destruction into one GoogleAccountChoice. choose() lays out everything up front, the account
 * list as well as the hidden add page, and returns a task that is still pending. The listeners and
 * the Escape check complete it later through ChooserWindow::finish, which also destroys the
 * window. Listeners run after choose() has returned, so they hold Ref handles, test them before
 * use, and capture a row's index rather than the account itself.
 */
#include "platform/embedded/google_account_chooser.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/ui.h"

namespace plat::embedded {

namespace {

constexpr Color kInk{0.90f, 0.91f, 0.94f, 1};
constexpr Color kMuted{0.55f, 0.58f, 0.64f, 1};
constexpr Color kAccent{0.18f, 0.77f, 0.71f, 1};
constexpr Color kError{0.94f, 0.42f, 0.42f, 1};
constexpr float kWindowWidth = 760;
constexpr float kRowHeight = 96;
constexpr std::size_t kVisibleRows = 4;
constexpr int kMaxFieldLength = 100;

// Places obj with its top-left corner at (x, y) from the parent's top-left, y down.
GameObject* node(const std::string& name, GameObject* parent, float x, float y, float w, float h) {
  GameObject* g = GameObject::create(name, parent);
  RectTransform& rt = rectTransformOf(*g);
  rt.anchorMin = rt.anchorMax = {0, 1};
  rt.pivot = {0, 1};
  // The anchor is the parent's top edge and the toolkit's y axis points up, hence the sign: y = 68
  // is stored as -68.
  rt.anchoredPosition = {x, -y};
  rt.sizeDelta = {w, h};
  return g;
}

GameObject* stretched(const std::string& name, GameObject* parent, float inset = 0) {
  GameObject* g = GameObject::create(name, parent);
  RectTransform& rt = rectTransformOf(*g);
  rt.anchorMin = {0, 0};
  rt.anchorMax = {1, 1};
  rt.anchoredPosition = {0, 0};
  // With the anchors at opposite corners, sizeDelta is relative to the parent's size: an inset of
  // 8 in a 220 by 64 button leaves 204 by 48.
  rt.sizeDelta = {-2 * inset, -2 * inset};
  return g;
}

Image& image(GameObject* g, std::string_view sprite, Image::Type type = Image::Type::Sliced,
             Color color = Color::white()) {
  return g->addComponentWith<Image>([&](Image& im) {
    im.setSprite(sprite);
    im.type = type;
    im.color = color;
  });
}

// Names and e-mails come from the person: shown as typed, never as markup.
Text& label(GameObject* g, const std::string& text, float size, TextAnchor align = TextAnchor::MiddleLeft,
            Color color = kInk, FontStyle style = FontStyle::Normal, bool rich = false) {
  return g->addComponentWith<Text>([&](Text& t) {
    t.text = text;
    t.fontSize = size;
    t.alignment = align;
    t.color = color;
    t.fontStyle = style;
    t.richText = rich;
    // Labels lie on top of buttons and rows; they must not catch the pointer in place of the
    // control beneath.
    t.raycastTarget = false;
  });
}

Button& button(GameObject* parent, const std::string& name, const std::string& text, float x, float y, float w,
               float h, bool accent) {
  GameObject* g = node(name, parent, x, y, w, h);
  image(g, accent ? "button_accent" : "button");
  Button& b = g->addComponentWith<Button>([&](Button& b) {
    b.transition = Selectable::Transition::SpriteSwap;
    b.spriteState.pressedSprite = SpriteRegistry::instance().get("button_pressed");
  });
  GameObject* t = stretched("Text", g, 8);
  label(t, text, 26, TextAnchor::MiddleCenter);
  return b;
}

InputField& field(GameObject* parent, const std::string& name, const std::string& hint, float y,
                  InputField::ContentType type) {
  GameObject* f = node(name, parent, 40, y, kWindowWidth - 80, 64);
  image(f, "input_field");
  // The hint and the typed text use the same rectangle, so they line up: the field is 680 wide,
  // less 18 on either side gives 644.
  GameObject* ph = node("Placeholder", f, 18, 0, kWindowWidth - 116, 64);
  Text& pht = label(ph, hint, 24, TextAnchor::MiddleLeft, kMuted, FontStyle::Italic);
  GameObject* tx = node("Text", f, 18, 0, kWindowWidth - 116, 64);
  Text& txt = label(tx, "", 24);
  return f->addComponentWith<InputField>([&](InputField& in) {
    in.textComponent = &txt;
    in.placeholder = &pht;
    in.contentType = type;
    in.characterLimit = kMaxFieldLength;
  });
}

// The first ASCII letter or digit, upper case; "?" when there is none.
std::string initialOf(const std::string& name) {
  // Works byte by byte: the bytes of a non-ASCII UTF-8 character match no range and are skipped,
  // so "Élan" gives "L".
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(1, c);
  }
  return "?";
}

std::string trimmed(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  // For "  Ann " b is 2 and the last kept position is 4, so the length is 4 - 2 + 1 = 3. The blank
  // case has to return earlier, as it has no such positions.
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Lives on the chooser's root: completes the choice once, and as a cancel when the window
// goes away without one.
class ChooserWindow : public Component {
 public:
  TaskSource<GoogleAccountChoice> result;
  bool done = false;

  void finish(GoogleAccountChoice choice) {
    if (done) return;
    // Set before completing and destroying: onDestroy then sees a finished choice and does not set
    // a second result, and a repeated click returns above.
    done = true;
    result.setResult(std::move(choice));
    GameObject::destroy(&gameObject());
  }

 protected:
  void update() override {
    // A default choice has the kind Canceled. This runs on the root, so Escape cancels from the
    // add page too.
    if (Input::getKeyDown(Key::Escape)) finish(GoogleAccountChoice{});
  }
  void onDestroy() override {
    // Without this, a caller would wait forever if the window were destroyed by something other
    // than finish.
    if (!done) {
      done = true;
      result.setResult(GoogleAccountChoice{});
    }
  }
};

}  // namespace

Task<GoogleAccountChoice> WindowGoogleAccountPicker::choose(std::vector<GoogleAccount> accounts) {
  EventSystem::current();
  GameObject* root = GameObject::create(kRootName);
  {
    RectTransform& rt = rectTransformOf(*root);
    rt.anchorMin = rt.anchorMax = rt.pivot = {0, 0};
    rt.sizeDelta = {kReferenceWidth, kReferenceHeight};
  }
  // The high order draws the chooser over canvases with a lower one.
  root->addComponentWith<Canvas>([](Canvas& c) { c.sortingOrder = 30000; });
  // Keeps a scene change from destroying the root, which would end the pending choice as a cancel.
  GameObject::dontDestroyOnLoad(root);
  ChooserWindow& window = root->addComponent<ChooserWindow>();
  Ref<ChooserWindow> self(&window);
  Task<GoogleAccountChoice> task = window.result.task();

  // Everything under the window is out of reach while it is open.
  image(stretched("Backdrop", root), "white", Image::Type::Simple, Color(0, 0, 0, 0.62f));

  // The extra row is "Use another account". Two accounts give 3 rows, a list of 3 * 104 + 8 = 320
  // and a window of 190 + 320 + 120 = 630; from three accounts on, the list stays at 424 and the
  // window at 734.
  const std::size_t rows = std::min(accounts.size() + 1, kVisibleRows);
  const float listHeight = rows * (kRowHeight + 8) + 8;
  const float height = 190 + listHeight + 120;
  GameObject* win = GameObject::create("Window", root);
  {
    RectTransform& rt = rectTransformOf(*win);
    rt.anchorMin = rt.anchorMax = rt.pivot = {0.5f, 0.5f};
    rt.sizeDelta = {kWindowWidth, height};
  }
  image(win, "panel");
  label(node("Heading", win, 40, 28, kWindowWidth - 80, 32), "SIGN IN WITH GOOGLE", 20, TextAnchor::MiddleLeft, kMuted,
        FontStyle::Bold);
  label(node("Title", win, 40, 68, kWindowWidth - 80, 56), "Choose an account", 40, TextAnchor::MiddleLeft, kInk,
        FontStyle::Bold);
  label(node("Subtitle", win, 40, 128, kWindowWidth - 80, 36), "to continue to Velmora", 24, TextAnchor::MiddleLeft,
        kMuted);

  // The account list scrolls when it is longer than the window.
  GameObject* list = node("Accounts", win, 32, 182, kWindowWidth - 64, listHeight);
  image(list, "panel_dark");
  GameObject* viewport = stretched("Viewport", list, 4);
  viewport->addComponent<RectMask2D>();
  GameObject* content = verticalListContent(viewport, 8, 4);
  RectTransform& crt = rectTransformOf(*content);
  auto row = [&](const std::string& name) {
    GameObject* r = GameObject::create(name, content);
    rectTransformOf(*r).sizeDelta = {0, kRowHeight};
    image(r, "button");
    return r;
  };
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    GameObject* r = row("Account " + std::to_string(i));
    GameObject* avatar = node("Avatar", r, 18, 16, 64, 64);
    image(avatar, "circle", Image::Type::Simple, kAccent);
    label(stretched("Initial", avatar), initialOf(accounts[i].name), 30, TextAnchor::MiddleCenter,
          Color(0.06f, 0.08f, 0.10f, 1), FontStyle::Bold);
    label(node("Name", r, 104, 12, kWindowWidth - 180, 40), accounts[i].name, 26, TextAnchor::MiddleLeft, kInk,
          FontStyle::Bold);
    label(node("Email", r, 104, 50, kWindowWidth - 180, 34), accounts[i].email, 22, TextAnchor::MiddleLeft, kMuted);
    // i is the position in the accounts passed in, which is what the choice's index refers to;
    // rows must therefore keep that order.
    r->addComponent<Button>().onClick.addListener([self, i] {
      if (auto* w = self.get()) w->finish(GoogleAccountChoice{GoogleAccountChoice::Kind::Chosen, i, {}, {}});
    });
  }
  GameObject* another = row("Use Another Account");
  GameObject* plus = node("Avatar", another, 18, 16, 64, 64);
  image(plus, "circle", Image::Type::Simple, Color(0.30f, 0.33f, 0.39f, 1));
  label(stretched("Initial", plus), "+", 36, TextAnchor::MiddleCenter, kInk, FontStyle::Bold);
  label(node("Name", another, 104, 0, kWindowWidth - 180, kRowHeight), "Use another account", 26);
  // Its listener is attached further down, because the add page it opens has not been built yet.
  Button& anotherButton = another->addComponent<Button>();
  // Added after the viewport and the content, since it points at both.
  list->addComponentWith<ScrollRect>([&](ScrollRect& s) {
    s.content = &crt;
    s.viewport = &rectTransformOf(*viewport);
    s.horizontal = false;
  });

  // The right edge falls at 500 + 220 = 720, matching the 40 margin on the left, and the button
  // ends 32 above the window's bottom.
  Button& cancel = button(win, "Cancel Button", "Cancel", kWindowWidth - 40 - 220, height - 96, 220, 64, false);
  cancel.onClick.addListener([self] {
    if (auto* w = self.get()) w->finish(GoogleAccountChoice{});
  });

  // The second page: a new account's name and e-mail.
  GameObject* add = stretched("Add Account", win);
  image(add, "panel");
  add->setActive(false);
  label(node("Heading", add, 40, 28, kWindowWidth - 80, 32), "SIGN IN WITH GOOGLE", 20, TextAnchor::MiddleLeft, kMuted,
        FontStyle::Bold);
  label(node("Title", add, 40, 68, kWindowWidth - 80, 56), "Add an account", 40, TextAnchor::MiddleLeft, kInk,
        FontStyle::Bold);
  InputField& nameField = field(add, "Name Field", "Your name", 150, InputField::ContentType::Standard);
  InputField& emailField = field(add, "Email Field", "Email", 230, InputField::ContentType::EmailAddress);
  Text& message = label(node("Message", add, 40, 304, kWindowWidth - 80, 40), "", 22, TextAnchor::MiddleLeft, kError);
  Button& back = button(add, "Back Button", "Back", 40, height - 96, 220, 64, false);
  Button& next = button(add, "Next Button", "Next", kWindowWidth - 40 - 220, height - 96, 220, 64, true);

  Ref<GameObject> addRef(add);
  Ref<InputField> nameRef(&nameField), emailRef(&emailField);
  Ref<Text> messageRef(&message);
  anotherButton.onClick.addListener([addRef, nameRef] {
    if (GameObject* a = addRef.get()) a->setActive(true);
    if (InputField* n = nameRef.get()) EventSystem::current().setSelectedGameObject(&n->gameObject());
  });
  // Only hides the page, so a name or email already typed is still there when it is reopened.
  back.onClick.addListener([addRef] {
    if (GameObject* a = addRef.get()) a->setActive(false);
  });
  // Stays on the page with a message until both fields pass; only then does it finish with the
  // trimmed values. The index is unused for an added account.
  next.onClick.addListener([self, nameRef, emailRef, messageRef] {
    InputField* n = nameRef.get();
    InputField* e = emailRef.get();
    if (!n || !e) return;
    const std::string name = trimmed(n->text());
    const std::string email = trimmed(e->text());
    std::string problem;
    if (name.empty()) problem = "Enter your name";
    else if (email.find('@') == std::string::npos || email.find('.', email.find('@')) == std::string::npos)
      problem = "Enter a valid email address";
    if (!problem.empty()) {
      if (Text* m = messageRef.get()) m->text = problem;
      return;
    }
    if (auto* w = self.get())
      w->finish(GoogleAccountChoice{GoogleAccountChoice::Kind::Added, 0, name, email});
  });
  // Rows were added in account order, so child 0 is the first account. With no accounts nothing is
  // selected here.
  if (!accounts.empty()) {
    if (auto* first = content->child(0)) EventSystem::current().setSelectedGameObject(first);
  }
  return task;
}

}  // namespace plat::embedded
