#pragma once
// The onboarding questionnaire ("OnboardingQuestionnaire") that a newly registered member
// answers (age band, role, skill level, favourite genre) on swipeable pages, and the
// community-name field (DiscordInfo).
#include <optional>
#include <string>
#include <vector>

#include "frame/firebase_manager.h"
#include "platform/object.h"
#include "platform/ui.h"

struct QuestionnaireData {
  std::optional<std::string> age;
  std::optional<std::string> role;
  std::optional<std::string> experience;
  std::optional<std::string> genre;

  // {"age":..,"role":..,"experience":..,"genre":..} in this order; null when unanswered.
  std::string toJson() const;
};

// Pages shown one at a time; a sideways drag or the page buttons move between them.
class QuestionnairePager : public plat::Component, public plat::DragHandler, public plat::EndDragHandler {
 public:
  std::vector<plat::Ref<plat::GameObject>> pages;
  // Least sideways drag, in reference units, that turns the page.
  float swipeThreshold = 160;

  int currentPage() const { return current_; }
  int pageCount() const { return static_cast<int>(pages.size()); }
  bool onLastPage() const { return current_ >= pageCount() - 1; }
  // Shows page (clamped to the pages there are) and hides the others.
  void GoToPage(int page);
  void Next() { GoToPage(current_ + 1); }
  void Previous() { GoToPage(current_ - 1); }

  void onDrag(plat::PointerEventData& e) override;
  void onEndDrag(plat::PointerEventData& e) override;

 protected:
  void start() override;

 private:
  int current_ = 0;
};

class QuestionnaireManager : public plat::Component {
 public:
  static inline const std::string kPlaceholder = "- - - S E L E C T - - -";

  plat::Ref<QuestionnairePager> swiper;
  plat::Ref<plat::GameObject> pagination;
  plat::Ref<plat::Dropdown> ageDropdown;
  plat::Ref<plat::Dropdown> experienceDropdown;
  plat::Ref<plat::Dropdown> genreDropdown;
  plat::Ref<plat::Toggle> artistToggle;
  plat::Ref<plat::Toggle> producerToggle;
  plat::Ref<plat::Toggle> engineerToggle;
  bool paginationShown = true;
  plat::Ref<FirebaseManager> firebaseManager;

  void populateDropdowns();
  static std::vector<std::string> formatDropdownOptions(const std::vector<std::string>& options);
  void SkipQuestionnaire();
  void SubmitQuestionnaire();
  // The answers as chosen now.
  QuestionnaireData answers() const;
  void ON_BOARDING_STARTED();
  void ON_BOARDING_COMPLETE();
  void ON_BOARDING_SKIP_AT_AGE();
  void ON_BOARDING_SKIP_AT_PROFESSION();
  void ON_BOARDING_SKIP_AT_SKILL();
  void ON_BOARDING_SKIP_AT_GENRE();

 protected:
  void start() override;
  void update() override;

 private:
  void skipped(const std::string& question);
};

// The community user name: shows the stored one, and stores a new one.
class DiscordInfo : public plat::Component {
 public:
  static inline const std::string kNoName = "No UserName Found";

  plat::Ref<plat::Text> userName;
  plat::Ref<plat::InputField> userNameInputField;

  void UPDATE_USERNAME();

 protected:
  void start() override;
};

namespace questionnaire_scenes {
void buildOnboardingQuestionnaire(plat::Scene& scene);
// The community-name field under parent, named "Community Name": the text "Name", the
// input "Name Field" and the button "Save Button".
plat::GameObject* buildCommunityNameField(plat::GameObject* parent, plat::Vec2 anchor, plat::Vec2 position);
}  // namespace questionnaire_scenes
