/*
 * Builds the onboarding pages and the community-name panel in code, and runs them. The builder
 * creates the manager, the pager and the controls and links them through references; at start the
 * manager fills the drop-downs and reports the beginning to analytics. Buttons and drags move the
 * pager, while the choices stay in the controls until the last page's button reads them, reports
 * them, hands them to the gateway and loads the level selection. The name panel works apart from
 * this: it uses the local account file for a guest and the gateway for a member.
 */
#include "frame/questionnaire.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "frame/analytics.h"
#include "frame/local_account.h"
#include "frame/player_text.h"
#include "frame/state.h"
#include "frame/ui_build.h"
#include "platform/log.h"
#include "platform/scene.h"

using plat::GameObject;
using plat::Vec2;

std::string QuestionnaireData::toJson() const {
  // A default-constructed JSON value is null, so an unanswered question keeps its key.
  auto v = [](const std::optional<std::string>& s) { return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(); };
  // ordered_json keeps the order of insertion; the plain json type would sort the keys and put
  // role last.
  nlohmann::ordered_json j;
  j["age"] = v(age);
  j["role"] = v(role);
  j["experience"] = v(experience);
  j["genre"] = v(genre);
  return j.dump();
}

// ---------------------------------------------------------------------------------------
// Pages

void QuestionnairePager::start() { GoToPage(current_); }

void QuestionnairePager::GoToPage(int page) {
  // Needed before the clamp: with no pages the upper bound would be -1, below the lower one, which
  // std::clamp does not allow.
  if (pages.empty()) return;
  // Next and Previous rely on this at the ends: with six pages, a request for page 6 stays on 5
  // and one for -1 stays on 0.
  current_ = std::clamp(page, 0, pageCount() - 1);
  for (int i = 0; i < pageCount(); ++i)
    if (GameObject* p = pages[static_cast<std::size_t>(i)].get()) p->setActive(i == current_);
}

// The pages do not follow the drag; onEndDrag decides from the whole distance.
void QuestionnairePager::onDrag(plat::PointerEventData&) {}

void QuestionnairePager::onEndDrag(plat::PointerEventData& e) {
  // Measured from press to release: from x 900 to 700 gives -200, which passes the default
  // threshold of 160 and turns to the next page. A move of 100 either way changes nothing.
  const float dx = e.position.x - e.pressPosition.x;
  if (dx <= -swipeThreshold) Next();
  else if (dx >= swipeThreshold) Previous();
}

// ---------------------------------------------------------------------------------------
// The questionnaire

namespace {

// Changes ASCII letters only, so the bytes of a multi-byte UTF-8 character pass through untouched.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Choice 0 is the placeholder; choice n stands for entry n - 1.
std::optional<std::string> chosen(const plat::Ref<plat::Dropdown>& d, const std::vector<std::string>& options) {
  plat::Dropdown* dd = d.get();
  if (!dd) return std::nullopt;
  const int v = dd->value();
  if (v < 1 || v > static_cast<int>(options.size())) return std::nullopt;
  // Returns the entry as listed in the constants, not the upper-case label on screen; value 3
  // gives options[2].
  return options[static_cast<std::size_t>(v - 1)];
}

bool isOn(const plat::Ref<plat::Toggle>& t) { return t && t->isOn(); }

struct Identity {
  std::string email, name;
};
// With no gateway or no signed-in user both strings are empty, and the analytics events still go
// out with them.
Identity signedInIdentity() {
  FirebaseManager* gw = FirebaseManager::instance.get();
  if (!gw || !gw->user) return {};
  return {gw->user->email, gw->user->displayName};
}

}  // namespace

void QuestionnaireManager::start() {
  // Has to agree with the dots as built, which are visible, because update() touches them only
  // when this value changes.
  paginationShown = true;
  firebaseManager = FirebaseManager::instance;
  populateDropdowns();
  ON_BOARDING_STARTED();
}

void QuestionnaireManager::populateDropdowns() {
  // A control that is not set is passed over. The old options are cleared first, so the list holds
  // just the placeholder and the given entries.
  auto fill = [](const plat::Ref<plat::Dropdown>& d, const std::vector<std::string>& options) {
    plat::Dropdown* dd = d.get();
    if (!dd) return;
    dd->clearOptions();
    dd->addOptions(formatDropdownOptions(options));
  };
  fill(ageDropdown, GameConstants::ageDropdownOptions);
  fill(experienceDropdown, GameConstants::experienceLevelDropdownOptions);
  fill(genreDropdown, GameConstants::genreDropdownOptions);
}

// Puts the placeholder first, which creates the offset of one that chosen() takes off again. Two
// options therefore give three rows.
std::vector<std::string> QuestionnaireManager::formatDropdownOptions(const std::vector<std::string>& options) {
  std::vector<std::string> out{kPlaceholder};
  for (const auto& o : options) out.push_back(upper(o));
  return out;
}

// Hides the dots on the last page and shows them on the others. Checking the pager here covers
// drags, buttons and skipping alike, with no call needed from any of them.
void QuestionnaireManager::update() {
  QuestionnairePager* pager = swiper.get();
  if (!pager) return;
  const bool show = !pager->onLastPage();
  if (show == paginationShown) return;
  paginationShown = show;
  if (GameObject* p = pagination.get()) p->setActive(show);
}

// Jumps to the last page instead of leaving the scene, so a player who skips still goes through
// SubmitQuestionnaire, with whatever was chosen so far.
void QuestionnaireManager::SkipQuestionnaire() {
  if (QuestionnairePager* pager = swiper.get()) pager->GoToPage(pager->pageCount() - 1);
}

QuestionnaireData QuestionnaireManager::answers() const {
  QuestionnaireData d;
  d.age = chosen(ageDropdown, GameConstants::ageDropdownOptions);
  d.experience = chosen(experienceDropdown, GameConstants::experienceLevelDropdownOptions);
  d.genre = chosen(genreDropdown, GameConstants::genreDropdownOptions);
  // Several toggles can be on together but role holds one value, so the order of these tests
  // decides: with Artist and Producer both on, the role is "Producer". With none on it stays
  // unset.
  if (isOn(engineerToggle)) d.role = "Engineer";
  else if (isOn(producerToggle)) d.role = "Producer";
  else if (isOn(artistToggle)) d.role = "Artist";
  return d;
}

void QuestionnaireManager::SubmitQuestionnaire() {
  const QuestionnaireData d = answers();
  // Analytics receives an empty string for an unanswered question, while the record given to the
  // gateway leaves that answer unset.
  if (_FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get()) {
    a->ON_BOARDING_QUESTION_CHOICE("ON_BOARDING_QUESTION_AGE", d.age.value_or(""));
    a->ON_BOARDING_QUESTION_CHOICE("ON_BOARDING_QUESTION_ROLE", d.role.value_or(""));
    a->ON_BOARDING_QUESTION_CHOICE("ON_BOARDING_QUESTION_GENRE", d.genre.value_or(""));
    a->ON_BOARDING_QUESTION_CHOICE("ON_BOARDING_QUESTION_SKILL", d.experience.value_or(""));
  }
  plat::logInfo("Questionnaire Data Uploading...\n\tage = " + d.age.value_or("") + "\n\trole = " + d.role.value_or("") +
                "\n\texperience = " + d.experience.value_or("") + "\n\tgenre = " + d.genre.value_or(""));
  if (FirebaseManager* gw = firebaseManager.get()) startRoutine(gw->setOnboardingQuestionnaireData(d));
  plat::SceneManager::loadScene(FirebaseManager::LevelSelectionSceneName);
}

void QuestionnaireManager::ON_BOARDING_STARTED() {
  const Identity id = signedInIdentity();
  if (_FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get()) a->ON_BOARDING_STARTED(id.email, id.name);
}

void QuestionnaireManager::ON_BOARDING_COMPLETE() {
  const Identity id = signedInIdentity();
  if (_FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get()) a->ON_BOARDING_COMPLETED(id.email, id.name);
}

// Shared by the four handlers below, which take no arguments so that the page table can hold
// pointers to them.
void QuestionnaireManager::skipped(const std::string& question) {
  if (_FirebaseAnalytics* a = _FirebaseAnalytics::Instance.get()) a->ON_BOARDING_SKIPED(question, signedInIdentity().email);
}

void QuestionnaireManager::ON_BOARDING_SKIP_AT_AGE() { skipped("Age"); }
void QuestionnaireManager::ON_BOARDING_SKIP_AT_PROFESSION() { skipped("Profession"); }
void QuestionnaireManager::ON_BOARDING_SKIP_AT_SKILL() { skipped("Skill"); }
void QuestionnaireManager::ON_BOARDING_SKIP_AT_GENRE() { skipped("Genre"); }

// ---------------------------------------------------------------------------------------
// The community name

void DiscordInfo::start() {
  plat::Text* shown = userName.get();
  // Player names are shown as typed; with rich text on, a tag inside a name would be taken as
  // formatting.
  if (shown) shown->richText = false;
  if (PlayerData::accountTypeRank < GameConstants::MEMBER_ACCOUNT_RANK) {
    LocalAccountManager* lam = LocalAccountManager::instance.get();
    // The file is read before the name is taken from localAccountData on the next line.
    if (lam) lam->ReadLocalAccountDataXML();
    if (shown) shown->text = playertext::forDisplay(lam ? lam->localAccountData.discordUsername.value_or("") : "");
  } else if (FirebaseManager* gw = FirebaseManager::instance.get()) {
    // On the gateway, so the read still lands if this field goes first.
    gw->startRoutine(gw->GetDiscordUserName(userName));
  }
  // Covers a guest with no stored name, and a member whose name has not reached the text by this
  // point.
  if (shown && shown->text.empty()) shown->text = kNoName;
}

void DiscordInfo::UPDATE_USERNAME() {
  plat::InputField* input = userNameInputField.get();
  if (!input) return;
  const std::string name = playertext::forDisplay(input->text());
  // A name that comes out empty stops here, before the text or the record is changed.
  if (name.empty()) return;
  if (plat::Text* t = userName.get()) {
    t->richText = false;
    t->text = name;
  }
  LocalAccountManager* lam = LocalAccountManager::instance.get();
  if (!lam) {
    plat::logError("[DISCORD INFO] No guest-account manager is running; the community name is not stored");
    return;
  }
  // Set for guests and members alike, since both ways of storing below work from localAccountData.
  lam->localAccountData.discordUsername = name;
  if (PlayerData::accountTypeRank < GameConstants::MEMBER_ACCOUNT_RANK) {
    lam->WriteLocalAccountDataXML();
  } else if (FirebaseManager* gw = FirebaseManager::instance.get()) {
    gw->startRoutine(gw->setDiscordUserName(lam->localAccountData));
  }
}

// ---------------------------------------------------------------------------------------
// Scenes

namespace questionnaire_scenes {

using namespace uibuild;

namespace {

constexpr float kPageWidth = 1120;
constexpr float kPageHeight = 680;

// Places a child from the parent's top left corner with y growing downward: y 60 becomes -60,
// which is 60 units below the top edge.
GameObject* at(GameObject* parent, const std::string& name, float x, float y, float w, float h) {
  return placed(parent, name, {0.0f, 1.0f}, {x, -y}, {w, h});
}

constexpr float kRowHeight = 60;
constexpr float kVisibleRows = 5.5f;

// The list a drop-down shows: a panel under the control that scrolls when the options do
// not fit, with one row template.
GameObject* listTemplate(GameObject* dd, std::size_t optionCount) {
  GameObject* list = GameObject::create("Template", dd);
  auto& lrt = plat::rectTransformOf(*list);
  // Anchored to the control's bottom edge with the pivot at the list's top, so the list hangs
  // below the control with a gap of 6.
  lrt.anchorMin = {0, 0};
  lrt.anchorMax = {1, 0};
  lrt.pivot = {0.5f, 1};
  lrt.anchoredPosition = {0, -6};
  // Four options give 4 * 60 + 12 = 252. Nine are cut to 5.5 rows, 342 in all, and the rest is
  // reached by scrolling. The 12 is the room that the viewport's inset takes off again.
  lrt.sizeDelta = {0, std::min<float>(static_cast<float>(optionCount), kVisibleRows) * kRowHeight + 12};
  slicedImage(list, "panel_dark");
  GameObject* viewport = stretched(list, "Viewport");
  plat::rectTransformOf(*viewport).sizeDelta = {-12, -12};
  viewport->addComponent<plat::RectMask2D>();
  GameObject* content = GameObject::create("Content", viewport);
  auto& crt = plat::rectTransformOf(*content);
  crt.anchorMin = {0, 1};
  crt.anchorMax = {1, 1};
  crt.pivot = {0.5f, 1};
  crt.anchoredPosition = {0, 0};
  // Full height of all the rows, whatever the panel shows: nine options give 540 inside a viewport
  // of 330, and that difference is the scroll range.
  crt.sizeDelta = {0, static_cast<float>(optionCount) * kRowHeight};
  GameObject* row = GameObject::create("Item", content);
  auto& rrt = plat::rectTransformOf(*row);
  rrt.anchorMin = {0, 1};
  rrt.anchorMax = {1, 1};
  rrt.pivot = {0.5f, 1};
  rrt.anchoredPosition = {0, 0};
  rrt.sizeDelta = {0, kRowHeight};
  auto& bg = image(row, "white", plat::Color(0, 0, 0, 0));
  auto& b = row->addComponent<plat::Button>();
  b.targetGraphic = &bg;
  b.colors.highlightedColor = plat::Color(0.18f, 0.77f, 0.71f, 0.35f);
  b.colors.pressedColor = plat::Color(0.18f, 0.77f, 0.71f, 0.6f);
  GameObject* label = stretched(row, "Item Label");
  plat::rectTransformOf(*label).sizeDelta = {-40, 0};
  text(label, "", 28, plat::TextAnchor::MiddleLeft, kText).richText = false;
  list->addComponentWith<plat::ScrollRect>([&](plat::ScrollRect& sr) {
    sr.content = &crt;
    sr.viewport = &plat::rectTransformOf(*viewport);
    sr.horizontal = false;
  });
  // Left inactive so that the closed control does not show its list.
  list->setActive(false);
  return list;
}

// optionCount must include the placeholder row, since it sets the height of the list. The control
// is 800 wide, and its label ends at 728, just before the arrow at 736.
plat::Dropdown& dropdown(GameObject* parent, const std::string& name, float y, std::size_t optionCount) {
  GameObject* dd = at(parent, name, 160, y, kPageWidth - 320, 84);
  slicedImage(dd, "input_field");
  GameObject* cap = at(dd, "Label", 28, 0, kPageWidth - 420, 84);
  auto& capText = text(cap, "", 30, plat::TextAnchor::MiddleLeft, kText);
  GameObject* arrow = at(dd, "Arrow", kPageWidth - 320 - 64, 24, 36, 36);
  image(arrow, "dropdown_arrow");
  GameObject* tmpl = listTemplate(dd, optionCount);
  return dd->addComponentWith<plat::Dropdown>([&](plat::Dropdown& d) {
    d.captionText = &capText;
    // Must equal the height of the template row, which uses the same constant.
    d.itemHeight = kRowHeight;
    d.templateObject = tmpl;
  });
}

plat::Toggle& roleToggle(GameObject* parent, const std::string& name, const std::string& label, float x) {
  GameObject* tg = at(parent, name, x, 250, 300, 220);
  auto& bg = slicedImage(tg, "button");
  // Centred across the toggle: (300 - 52) / 2 = 124.
  GameObject* box = at(tg, "Box", 124, 36, 52, 52);
  slicedImage(box, "toggle_box");
  GameObject* mark = stretched(box, "Checkmark");
  auto& markImage = image(mark, "toggle_check");
  text(at(tg, "Label", 0, 120, 300, 60), label, 34, plat::TextAnchor::MiddleCenter, kText).fontStyle =
      plat::FontStyle::Bold;
  return tg->addComponentWith<plat::Toggle>([&](plat::Toggle& t) {
    t.targetGraphic = &bg;
    t.graphic = &markImage;
  });
}

}  // namespace

void buildOnboardingQuestionnaire(plat::Scene&) {
  GameObject* root = canvas("Main Canvas");
  image(stretched(root, "Background"), "white", kBackground);
  caption(placed(root, "Caption", {0.5f, 1.0f}, {0, -70}, {kPageWidth, 36}), "GETTING STARTED");
  auto& manager = root->addComponent<QuestionnaireManager>();

  // The pages fill the screen so a sideways drag anywhere turns them.
  GameObject* holder = stretched(root, "Pages");
  image(holder, "white", plat::Color(0, 0, 0, 0));
  // GoToPage does nothing on an empty list, so the pages must be added before the pager's start()
  // if it is to hide all but the first.
  auto& pager = holder->addComponent<QuestionnairePager>();
  manager.swiper = &pager;

  // One entry per page. The name also decides which controls the loop adds, so a name changed in
  // the table must be changed in the checks at the loop's end too; without a match the control is
  // not built and its answer stays unset. A null skip means that the page reports no skip event.
  struct Page {
    const char* name;
    const char* title;
    const char* body;
    void (QuestionnaireManager::*skip)();
  };
  const Page pages[] = {
      {"Welcome Page", "<b>Welcome to Velmora</b>", "Four quick questions help us fit the training to you.", nullptr},
      {"Age Page", "<b>How old are you?</b>", "", &QuestionnaireManager::ON_BOARDING_SKIP_AT_AGE},
      {"Role Page", "<b>What do you do?</b>", "Pick all that fit.", &QuestionnaireManager::ON_BOARDING_SKIP_AT_PROFESSION},
      {"Skill Page", "<b>How much mixing have you done?</b>", "", &QuestionnaireManager::ON_BOARDING_SKIP_AT_SKILL},
      {"Genre Page", "<b>What do you like to listen to?</b>", "", &QuestionnaireManager::ON_BOARDING_SKIP_AT_GENRE},
      {"Done Page", "<b>You're all set</b>", "Your training is ready. Let's mix.", nullptr},
  };
  const int count = static_cast<int>(std::size(pages));
  for (int i = 0; i < count; ++i) {
    const Page& pg = pages[i];
    GameObject* p = panel(holder, pg.name, {0.5f, 0.5f}, {0, 20}, {kPageWidth, kPageHeight});
    pager.pages.push_back(p);
    text(at(p, "Title", 80, 60, kPageWidth - 160, 80), pg.title, 54, plat::TextAnchor::MiddleCenter);
    text(at(p, "Body", 80, 150, kPageWidth - 160, 60), pg.body, 30, plat::TextAnchor::MiddleCenter, kMuted);
    const bool last = i == count - 1;
    // Pages 1 to 4 get Back, pages 0 to 4 get Skip and Next, and page 5 gets just the submit
    // button.
    if (i > 0 && !last) {
      houseButton(p, "Back Button", "Back", {0.0f, 0.0f}, {60, 50}, {240, 88}).onClick.addListener<QuestionnairePager>(
          &pager, [](QuestionnairePager& s) { s.Previous(); });
    }
    if (!last) {
      auto& skip = houseButton(p, "Skip Button", "Skip", {0.5f, 0.0f}, {0, 50}, {240, 88});
      // The handler keeps its own copy of the pointer, because pg refers to a local array that is
      // gone by the time the button is clicked.
      void (QuestionnaireManager::*skipEvent)() = pg.skip;
      skip.onClick.addListener<QuestionnaireManager>(&manager, [skipEvent](QuestionnaireManager& m) {
        if (skipEvent) (m.*skipEvent)();
        m.SkipQuestionnaire();
      });
      houseButton(p, "Next Button", "Next", {1.0f, 0.0f}, {-60, 50}, {240, 88}, "button_accent")
          .onClick.addListener<QuestionnairePager>(&pager, [](QuestionnairePager& s) { s.Next(); });
    } else {
      auto& start = houseButton(p, "Submit Button", "Start Mixing", {0.5f, 0.0f}, {0, 60}, {460, 100}, "button_accent", 38);
      start.onClick.addListener<QuestionnaireManager>(&manager, [](QuestionnaireManager& m) {
        // Reported first, because SubmitQuestionnaire ends by loading another scene.
        m.ON_BOARDING_COMPLETE();
        m.SubmitQuestionnaire();
      });
    }
    // One more row than the list: the placeholder.
    if (std::string(pg.name) == "Age Page")
      manager.ageDropdown = &dropdown(p, "Age Dropdown", 240, GameConstants::ageDropdownOptions.size() + 1);
    if (std::string(pg.name) == "Skill Page")
      manager.experienceDropdown =
          &dropdown(p, "Skill Dropdown", 240, GameConstants::experienceLevelDropdownOptions.size() + 1);
    if (std::string(pg.name) == "Genre Page")
      manager.genreDropdown = &dropdown(p, "Genre Dropdown", 240, GameConstants::genreDropdownOptions.size() + 1);
    if (std::string(pg.name) == "Role Page") {
      // Three toggles 300 wide with gaps of 20: the last ends at 1030, which leaves the same 90 on
      // the right as on the left.
      manager.artistToggle = &roleToggle(p, "Artist Toggle", "Artist", 90);
      manager.producerToggle = &roleToggle(p, "Producer Toggle", "Producer", 410);
      manager.engineerToggle = &roleToggle(p, "Engineer Toggle", "Engineer", 730);
    }
  }

  // One dot per page; the current one lit.
  GameObject* dots = placed(root, "Pagination", {0.5f, 0.0f}, {0, 90}, {count * 40.0f, 24});
  std::vector<plat::Ref<plat::Image>> dotImages;
  for (int i = 0; i < count; ++i) {
    // Each dot is 24 wide in a slot of 40, so the offset of 8 centres it; six pages make a strip
    // of 240.
    GameObject* d = placed(dots, "Dot " + std::to_string(i), {0.0f, 0.5f}, {i * 40.0f + 8, 0}, {24, 24});
    dotImages.push_back(&image(d, "circle", kMuted));
  }
  manager.pagination = dots;
  plat::Ref<QuestionnairePager> pagerRef(&pager);
  // The lit dot follows the page.
  struct DotFollower : plat::Component {
    plat::Ref<QuestionnairePager> pager;
    std::vector<plat::Ref<plat::Image>> dots;
    void update() override {
      QuestionnairePager* p = pager.get();
      if (!p) return;
      for (std::size_t i = 0; i < dots.size(); ++i)
        if (plat::Image* im = dots[i].get()) im->color = static_cast<int>(i) == p->currentPage() ? kTeal : kMuted;
    }
  };
  dots->addComponentWith<DotFollower>([&](DotFollower& f) {
    f.pager = pagerRef;
    // Copied into the component, since the local vector ends with this function.
    f.dots = dotImages;
  });
}

GameObject* buildCommunityNameField(GameObject* parent, Vec2 anchor, Vec2 position) {
  GameObject* p = panel(parent, "Community Name", anchor, position, {760, 262});
  caption(at(p, "Caption", 48, 36, 664, 30), "COMMUNITY NAME");
  auto& shown = text(at(p, "Name", 48, 74, 664, 54), "", 34, plat::TextAnchor::MiddleLeft);
  shown.richText = false;
  GameObject* f = at(p, "Name Field", 48, 150, 440, 74);
  slicedImage(f, "input_field");
  GameObject* hint = at(f, "Placeholder", 20, 0, 400, 74);
  auto& hintText = text(hint, "New name", 28, plat::TextAnchor::MiddleLeft, kMuted);
  hintText.fontStyle = plat::FontStyle::Italic;
  auto& typed = text(at(f, "Text", 20, 0, 400, 74), "", 28, plat::TextAnchor::MiddleLeft);
  auto& input = f->addComponentWith<plat::InputField>([&](plat::InputField& in) {
    in.textComponent = &typed;
    in.placeholder = &hintText;
    // The field stops typing at the same length constant that playertext defines for names.
    in.characterLimit = static_cast<int>(playertext::kMaxNameLength);
  });
  // Created after the text and the input field because it takes references to both.
  auto& info = p->addComponentWith<DiscordInfo>([&](DiscordInfo& d) {
    d.userName = &shown;
    d.userNameInputField = &input;
  });
  // The button starts 20 after the field's end, 48 + 440 + 20 = 508, and ends at 712, which keeps
  // the panel's margin of 48.
  houseButton(p, "Save Button", "Save", {0.0f, 1.0f}, {508, -150}, {204, 74}).onClick.addListener<DiscordInfo>(
      &info, [](DiscordInfo& d) { d.UPDATE_USERNAME(); });
  return p;
}

}  // namespace questionnaire_scenes
