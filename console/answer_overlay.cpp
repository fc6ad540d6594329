/*
 * Drives the screen that follows a submitted answer: verdict sound and exclamation, bonus,
 * accuracy figure, and a table comparing the player's settings with the reference. GenerateOverlay
 * is the way in: it picks the game's manager, takes the answers from it, builds the rows for the
 * unlocked effects and then gives the verdict. After a win with effects the bonus shows first, and
 * a routine raises a flag that update() turns into the accuracy figure. The first window's
 * continue leads to the rows, and theirs to the next question or the Pro Mix menu. Smaller pieces
 * at the end show a plain readout, toggle an overlay by scale and run the coin reward.
 */
#include "console/answer_overlay.h"

#include <charconv>
#include <cmath>

#include "console/answers.h"
#include "console/console_host.h"
#include "console/detail_panels.h"
#include "console/round_engine.h"
#include "console/upgrades.h"
#include "frame/state.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/tween.h"

namespace {

// A function-local static is built on first use, so the reference is ready even if something asks
// for it during static initialisation.
InterfaceRef<ProMixOverlayHost>& proMixHostRef() {
  static InterfaceRef<ProMixOverlayHost> r;
  return r;
}

// Read afresh on each call, so the answer follows a change of game type and must not be expected
// to stay the same across one.
bool proMixGame() { return CurrentGame::gameType == "ProMixMode"; }

void show(const plat::Ref<plat::GameObject>& obj, bool on) {
  if (plat::GameObject* g = obj.get()) g->setActive(on);
}

// Takes the result of a child lookup directly: a missing object or one without a text component is
// passed over.
void setText(plat::GameObject* obj, const std::string& s) {
  if (!obj) return;
  if (auto* t = obj->getComponent<plat::Text>()) t->text = s;
}

// The float's shortest decimal form ("50", "12.5").
std::string shortest(float v) {
  // Without a precision, to_chars writes the fewest digits that read back as the same float, which
  // always fit in 32 characters. It adds no terminating zero, so the string is made from the range
  // up to r.ptr.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

ProMixOverlayHost* ProMixOverlayHost::current() { return proMixHostRef().get(); }
void ProMixOverlayHost::setCurrent(plat::Component* host) { proMixHostRef().set(host); }

// ---------------------------------------------------------------------------------------

AnswersOverlayManager::AnswersOverlayManager() : audioSource(std::make_unique<plat::AudioSource>()) {}
AnswersOverlayManager::~AnswersOverlayManager() = default;
// Copies what is set up on the template and gives each clone an audio source of its own, as a
// unique_ptr cannot be shared. State belonging to one question, such as the managers, the answers
// and the current exclamation, is left out. The list is written by hand: a new field that clones
// need must be added here, and in onCloned if it refers to an object inside the cloned tree.
AnswersOverlayManager::AnswersOverlayManager(const AnswersOverlayManager& o)
    : Cloneable(o),
      bonuses(o.bonuses),
      yourAccuracy(o.yourAccuracy),
      accuracyNumberText(o.accuracyNumberText),
      rightSound(o.rightSound),
      wrongSound(o.wrongSound),
      rightColor(o.rightColor),
      wrongColor(o.wrongColor),
      firstAnswerWindow(o.firstAnswerWindow),
      answersFeedbackOverlay(o.answersFeedbackOverlay),
      overallPercentageText(o.overallPercentageText),
      trackChannelNamesText(o.trackChannelNamesText),
      channelTrackAnswersContainer(o.channelTrackAnswersContainer),
      channelTrackAnswerLayouts(o.channelTrackAnswerLayouts),
      subRowsForTrack(o.subRowsForTrack),
      PosExclamations(o.PosExclamations),
      NegExclamations(o.NegExclamations),
      audioSource(std::make_unique<plat::AudioSource>()),
      channelDetails(o.channelDetails),
      panDetailsPopupPrefab(o.panDetailsPopupPrefab),
      reverbDetailsPopupPrefab(o.reverbDetailsPopupPrefab),
      delayDetailsPopupPrefab(o.delayDetailsPopupPrefab),
      eqDetailsPopupPrefab(o.eqDetailsPopupPrefab) {}

// After the copy the references still name the template's objects. Remapping turns them to the
// clone's own, without which the clone would write its texts and rows into the template. The
// exclamations are left as they are because they serve only as templates to instantiate.
void AnswersOverlayManager::onCloned(const plat::CloneMap& map) {
  bonuses = map.remap(bonuses);
  yourAccuracy = map.remap(yourAccuracy);
  accuracyNumberText = map.remap(accuracyNumberText);
  firstAnswerWindow = map.remap(firstAnswerWindow);
  answersFeedbackOverlay = map.remap(answersFeedbackOverlay);
  overallPercentageText = map.remap(overallPercentageText);
  for (auto& t : trackChannelNamesText) t = map.remap(t);
  channelTrackAnswersContainer = map.remap(channelTrackAnswersContainer);
  for (auto& r : channelTrackAnswerLayouts) r = map.remap(r);
  for (auto& rows : subRowsForTrack)
    for (auto& r : rows) r = map.remap(r);
  channelDetails = map.remap(channelDetails);
}

void AnswersOverlayManager::awake() {
  DetailPanels::Clear(channelDetails.get());
  if (plat::GameObject* rows = answersFeedbackOverlay.get())
    rows->setActive(false);
  else
    plat::logInfo("No answer feedback overlay. If main tutorial, disregard");
  // The size is taken before any question has stretched the container; buildRows goes back to it
  // each time.
  if (plat::GameObject* c = channelTrackAnswersContainer.get())
    trackAnswerContainerOGSize = plat::rectTransformOf(*c).sizeDelta;
}

// Both references are set by GenerateOverlay, so this is of use only after it has chosen them. The
// result can be null and callers check it.
VelmoraGameManager* AnswersOverlayManager::manager() const {
  if (proMixGame()) return _gameManager.get();
  return gameManager.get();
}

// A NaN or infinite accuracy reads as 0%. Halves go to the even neighbour under the default
// rounding mode: 72.5 gives "72%" and 73.5 gives "74%".
std::string AnswersOverlayManager::AccuracyText(float accuracy) {
  if (!std::isfinite(accuracy)) accuracy = 0;
  return shortest(std::nearbyint(accuracy)) + "%";
}

std::string AnswersOverlayManager::PanText(float pan) {
  // Every pan the console offers is a whole number of hundredths; the product in single
  // precision is not always one (0.3 x 100 gives 30.000002).
  float v = std::nearbyint(pan * 100.0f);
  // The sign becomes the side, so -0.3 reads "L 30" and 0.3 reads "R 30". A pan that rounds to
  // zero, even to negative zero, fails both tests and reads "0".
  if (v < 0) return "L " + shortest(-v);
  if (v > 0) return "R " + shortest(v);
  return "0";
}

// The two arguments differ in scale: a is in percent, threshold is a fraction. Reaching the mark
// is enough, so 50 passes against 0.5. The volatile makes the compiler store the product as a
// float before comparing, instead of keeping extra precision that could fail a row standing
// exactly on the mark.
bool AnswersOverlayManager::RowCorrect(float a, float threshold) {
  volatile float scaled = threshold * 100.0f;  // single precision, as the pass mark is held
  return a >= scaled;
}

// Expects both accuracies in percent and takes the verdict from the caller without working it out
// again. The order matters: the managers are chosen before init reads the answers from them, and
// the threshold is set before the rows and the bonus use it. Call it once per answered question,
// since a winning call pays the bonus.
void AnswersOverlayManager::GenerateOverlay(float accuracy, float accuracyRequiredToPass, bool isCorrect) {
  DeactivateOverlayWindow();
  gameManager = VelmoraGameManager::instance;
  if (ProMixOverlayHost* host = ProMixOverlayHost::current())
    _gameManager = host->proMixManager();
  else
    _gameManager.reset();
  DetailPanels::Clear(channelDetails.get());
  // Kept as a fraction, so a pass mark of 50 is held as 0.5; the users of the threshold scale it
  // back to percent.
  accuracyThreshold = accuracyRequiredToPass / 100.0f;
  init(isCorrect);
  trackAnswersContainerActiveCount = 0;
  buildRows();
  feedback();
  // The rows window ends hidden: the first window's continue shows it.
  if (rowsBuilt_ > 0) show(answersFeedbackOverlay, true);
  show(answersFeedbackOverlay, false);
  const std::string text = AccuracyText(accuracy);
  if (plat::Text* t = accuracyNumberText.get()) t->text = text;
  if (plat::Text* t = overallPercentageText.get()) t->text = text;
}

// Hides the accuracy figure and lowers the flag, so a figure left from the last question cannot
// show before this verdict. With no manager the old answers stay, but buildRows then finds no
// channels and does not read them.
void AnswersOverlayManager::init(bool isCorrect) {
  isRight = isCorrect;
  timeForAccuracy = false;
  if (plat::Text* t = accuracyNumberText.get()) t->gameObject().setActive(false);
  if (plat::Text* t = yourAccuracy.get()) t->gameObject().setActive(false);
  if (VelmoraGameManager* m = manager()) {
    refAnswers = m->answers;
    userAnswers = m->userAnswers;
  }
}

void AnswersOverlayManager::play(const std::shared_ptr<plat::AudioClip>& clip) {
  if (clip && audioSource) audioSource->playOneShot(clip);
}

// Only a win with at least one effect unlocked takes the slow path, where the bonus has the screen
// first and the accuracy follows. A loss, or a win with nothing unlocked, has no bonus to show, so
// its text is hidden and the accuracy appears at once.
void AnswersOverlayManager::feedback() {
  const int features = Upgrades::CountFeatures();
  plat::logInfo("Effects unlocked: " + std::to_string(features));
  if (isRight && features > 0) {
    plat::logInfo("Win sound");
    play(rightSound);
    displayExclamation();
    writeBonuses();
    startRoutine(bonusThenAccuracy());
  } else {
    plat::logInfo(isRight ? "Win without upgrades" : "Lose sound");
    play(isRight ? rightSound : wrongSound);
    displayExclamation();
    if (plat::Text* b = bonuses.get()) b->gameObject().setActive(false);
    showAccuracyNumber();
  }
}

// The bonus stays for a second, then shrinks for 0.6 s. The 0.8 s wait outlasts that tween, so the
// flag goes up, 1.8 s after the start, only when the text is already gone.
plat::Routine AnswersOverlayManager::bonusThenAccuracy() {
  timeForAccuracy = false;
  co_await plat::waitSeconds(1.0);
  if (plat::Text* b = bonuses.get()) plat::Tween::scale(&b->gameObject(), {0, 0, 0}, 0.6f).setEase(plat::Ease::InBack);
  co_await plat::waitSeconds(0.8);
  timeForAccuracy = true;
}

// Lowering the flag at the end makes this happen once per raise; otherwise the accuracy's pop-in
// would restart on every frame.
void AnswersOverlayManager::update() {
  if (!timeForAccuracy) return;
  if (plat::Text* b = bonuses.get()) b->gameObject().setActive(false);
  showAccuracyNumber();
  timeForAccuracy = false;
}

void AnswersOverlayManager::showAccuracyNumber() {
  plat::logInfo("displaying accuracy text");
  if (plat::Text* c = yourAccuracy.get()) c->gameObject().setActive(true);
  plat::Text* n = accuracyNumberText.get();
  if (!n) return;
  n->gameObject().setActive(true);
  // Starts from nothing each time. After an earlier question the number stands at full size and
  // the tween would have no growth to show.
  plat::rectTransformOf(n->gameObject()).localScale = {0, 0, 0};
  plat::Tween::scale(&n->gameObject(), {1, 1, 0}, 0.6f).setEase(plat::Ease::OutBack);
  n->color = isRight ? rightColor : wrongColor;
}

// The old exclamation goes first, even if no new one can be shown because the template or the box
// is missing. The random number is also drawn before that check, so each call uses one draw from
// the generator either way.
void AnswersOverlayManager::displayExclamation() {
  if (plat::GameObject* old = currExclamation.get()) {
    old->setActive(false);
    plat::GameObject::destroy(old);
  }
  currExclamation.reset();
  const auto& list = isRight ? PosExclamations : NegExclamations;
  plat::GameObject* tmpl = list[static_cast<std::size_t>(ChannelData::RandomInt(0, 2))].get();
  plat::GameObject* box = plat::GameObject::find("Exclamation Box");
  if (!tmpl || !box) return;
  plat::GameObject* e = plat::GameObject::instantiate(*tmpl, box);
  e->setActive(true);
  currExclamation = e;
}

// Pays the bonus as well as writing it. The text is optional and the payment does not depend on
// it, but without a scoring component nothing is paid and the text stays empty and hidden.
void AnswersOverlayManager::writeBonuses() {
  plat::Text* b = bonuses.get();
  if (b) {
    b->gameObject().setActive(false);
    b->text.clear();
  }
  AnswersManager* scorer = AnswersManager::instance.get();
  if (!scorer) {
    plat::logError("No scoring component; no bonus is paid");
    return;
  }
  // Back to percent for the scorer: a threshold of 0.5 is passed as 50.
  const float mark = accuracyThreshold * 100.0f;
  AnswersManager::Bonus bonus = scorer->EffectBonus(mark);
  PlayerData::numCoins += bonus.quavels;
  // Extra seconds are given in the Endless game alone; the coins above are paid in any mode.
  if (CurrentGame::gameType == "Endless")
    if (VelmoraGameManager* m = gameManager.get()) m->timeRemaining += static_cast<float>(bonus.tierSeconds);
  if (b) {
    b->text = bonus.lines;
    b->gameObject().setActive(true);
    plat::rectTransformOf(b->gameObject()).localScale = {0, 0, 0};
    plat::Tween::scale(&b->gameObject(), {1, 1, 0}, 0.6f).setEase(plat::Ease::OutBack);
  }
  // Comes after the coins are added, so the balance it deals with includes this bonus.
  VelmoraGameManager::SaveBalance(*this);
}

// In Pro Mix the host's name for the stem wins. Otherwise the manager's display name is used, then
// the song's own name if that is empty. With no manager the name is blank.
std::string AnswersOverlayManager::channelName(int c) const {
  if (proMixGame())
    if (ProMixOverlayHost* host = ProMixOverlayHost::current()) return host->stemDisplayName(c);
  if (VelmoraGameManager* m = manager()) {
    std::string n = m->channelDisplayName(c);
    return n.empty() ? m->currentSong.GetDispName(c) : n;
  }
  return {};
}

// Works in two passes: the first shows and counts the rows of each channel, the second fills them.
// Row 0 is the channel's main layout and later ones are its sub-rows, handed out to unlocked
// effects in the order pan, reverb, delay, EQ. With only pan and EQ unlocked, pan takes the main
// layout and EQ the first sub-row. CountFeatures decides how many rows show and the tiers decide
// which are filled, so the two must agree.
void AnswersOverlayManager::buildRows() {
  rowsBuilt_ = 0;
  subRowsList.clear();
  // Rows of an earlier question go first: this one may have fewer channels or effects.
  for (int c = 0; c < kChannels; ++c) {
    show(channelTrackAnswerLayouts[static_cast<std::size_t>(c)], false);
    if (plat::Text* t = trackChannelNamesText[static_cast<std::size_t>(c)].get()) t->gameObject().setActive(false);
    for (auto& r : subRowsForTrack[static_cast<std::size_t>(c)]) show(r, false);
  }
  const int features = Upgrades::CountFeatures();
  // Leaves rowsBuilt_ at zero, which tells GenerateOverlay and ActivateOverlayWindow that there is
  // no table.
  if (features == 0) return;
  VelmoraGameManager* m = manager();
  // The strips built, not the strips wanted: a song may give fewer.
  int channels = m ? std::min(m->numberOfChannelStrips, kChannels) : 0;
  numChannels = static_cast<float>(channels);
  // The main layout already holds the first effect, so four features need three further rows,
  // within the kSubRows available.
  const int furtherRows = std::min(features - 1, kSubRows);
  for (int c = 0; c < channels; ++c) {
    auto k = static_cast<std::size_t>(c);
    show(channelTrackAnswerLayouts[k], true);
    ++trackAnswersContainerActiveCount;
    if (plat::Text* t = trackChannelNamesText[k].get()) {
      t->text = channelName(c);
      t->gameObject().setActive(true);
    }
    for (int r = 0; r < furtherRows; ++r) {
      show(subRowsForTrack[k][static_cast<std::size_t>(r)], true);
      ++trackAnswersContainerActiveCount;
    }
    // Pushed once per channel in order, so the index in this list is the channel number; the
    // filling pass below relies on that.
    subRowsList.push_back(subRowsForTrack[k]);
  }
  if (plat::GameObject* container = channelTrackAnswersContainer.get()) {
    plat::RectTransform& rt = plat::rectTransformOf(*container);
    // Back to the original size before growing, or the container would get taller with every
    // question.
    rt.sizeDelta = trackAnswerContainerOGSize;
    plat::logInfo("container count = " + std::to_string(trackAnswersContainerActiveCount));
    // The original height serves five rows and each one beyond adds a row height. Three channels
    // with three effects make nine rows, so the container grows by four.
    if (trackAnswersContainerActiveCount >= 6)
      rt.sizeDelta.y += kRowHeight * static_cast<float>(trackAnswersContainerActiveCount) - 5 * kRowHeight;
  }
  struct Effect {
    const char* name;
    int tier;
  };
  const Effect effects[] = {{"PAN", Upgrades::panTier},
                            {"REVERB", Upgrades::reverbTier},
                            {"DELAY", Upgrades::delayTier},
                            {"EQ", Upgrades::eqTier}};
  for (int c = 0; c < channels; ++c) {
    int row = 0;
    for (const Effect& e : effects) {
      // A locked effect is skipped without advancing row, so the unlocked ones close up and leave
      // no gap.
      if (e.tier <= 0) continue;
      plat::GameObject* obj = row == 0 ? channelTrackAnswerLayouts[static_cast<std::size_t>(c)].get()
                                       : subRowsList[static_cast<std::size_t>(c)][static_cast<std::size_t>(row - 1)].get();
      if (obj) {
        fillRow(c, obj, e.name);
        if (auto* button = obj->getComponentInChildren<AnswerRowButton>(true)) button->pageInd = row;
        ++rowsBuilt_;
      }
      ++row;
    }
  }
}

// Writes the player's setting on one side and the reference on the other, then hands the row's
// button what it needs to open the details for this channel and effect. EQ has no one-line form,
// so both sides just point to the details.
void AnswersOverlayManager::fillRow(int channel, plat::GameObject* row, const std::string& effect) {
  auto k = static_cast<std::size_t>(channel);
  const ChannelData& u = userAnswers[k];
  const ChannelData& r = refAnswers[k];
  std::string userText, refText, key;
  if (effect == "PAN") {
    userText = PanText(u.pan);
    refText = PanText(r.pan);
    key = "pan";
  } else if (effect == "REVERB") {
    // A preset index outside 0 to 4 reads "?" instead of reaching past the name table.
    auto name = [](int i) {
      return i >= 0 && i < 5 ? GameConstants::REVERB_PRESET_NAMES[static_cast<std::size_t>(i)] : std::string("?");
    };
    userText = name(u.vrb);
    refText = name(r.vrb);
    key = "reverb";
  } else if (effect == "DELAY") {
    auto name = [](int i) {
      return i >= 0 && i < 5 ? GameConstants::DELAY_PRESET_NUMBER_NAMES[static_cast<std::size_t>(i)]
                             : std::string("?");
    };
    userText = name(u.delay);
    refText = name(r.delay);
    key = "delay";
  } else {
    userText = refText = "Press for \n Details";
    key = "eq";
  }
  for (const char* side : {"AnswerBackground", "ReferenceBackground"}) {
    plat::GameObject* bg = row->findChild(side);
    if (!bg) continue;
    setText(bg->findChild("EffectText"), effect);
    setText(bg->findChild("AnswerText"), std::string(side) == "AnswerBackground" ? userText : refText);
  }
  if (auto* b = row->getComponentInChildren<AnswerRowButton>(true)) {
    b->channelInd = channel;
    b->effectName = key;
    b->userAnswer = u;
    b->refAnswer = r;
    b->detailsArea = channelDetails;
    b->panDetailsPopupPrefab = panDetailsPopupPrefab;
    b->reverbDetailsPopupPrefab = reverbDetailsPopupPrefab;
    b->delayDetailsPopupPrefab = delayDetailsPopupPrefab;
    b->eqDetailsPopupPrefab = eqDetailsPopupPrefab;
  }
  UpdateCheckOrXNew(channel, row, effect);
}

void AnswersOverlayManager::UpdateCheckOrXNew(int channel, plat::GameObject* row, const std::string& effect) {
  auto k = static_cast<std::size_t>(channel);
  const ChannelData& u = userAnswers[k];
  const ChannelData& r = refAnswers[k];
  float a = 0;
  if (effect == "REVERB")
    a = CommonAccuracyFunctions::CalculateIndividualReverbAccuracy(u, r) * 100.0f;
  else if (effect == "DELAY")
    a = CommonAccuracyFunctions::CalculateIndividualDelayAccuracy(u, r) * 100.0f;
  else if (effect == "PAN")
    a = std::nearbyint(CommonAccuracyFunctions::CalculateIndividualPanAccuracy(u, r) * 100.0f);
  else if (effect == "EQ")
    if (AnswersManager* s = AnswersManager::instance.get()) a = std::nearbyint(s->eqAccuracies[k] * 100.0f);
  bool correct = RowCorrect(a, accuracyThreshold);
  // Found by position, not by name: the marks must sit under the first child of the row's second
  // child. Reordering the row's children loses them.
  plat::GameObject* holder = row->child(1) ? row->child(1)->child(0) : nullptr;
  if (holder) {
    if (plat::GameObject* check = holder->findChild("Checkmark")) check->setActive(correct);
    if (plat::GameObject* x = holder->findChild("X")) x->setActive(!correct);
  }
  plat::logInfo(std::string(correct ? "Correct... currentRow = " : "Incorrect... currentRow = ") + row->name());
}

// With no rows there is nothing to compare, so the continue of the first window already moves the
// game on.
void AnswersOverlayManager::ActivateOverlayWindow() {
  if (rowsBuilt_ == 0) {
    if (proMixGame()) {
      if (ProMixOverlayHost* host = ProMixOverlayHost::current()) host->returnToProMixMenu();
    } else if (VelmoraGameManager* m = VelmoraGameManager::instance.get()) {
      m->NextQuestion();
    }
  }
  show(answersFeedbackOverlay, true);
  show(firstAnswerWindow, false);
}

// Clears the open details first, so they are not left standing over what comes next. The windows
// are not touched here; the next GenerateOverlay puts them back.
void AnswersOverlayManager::ContinueToNextQuestion() {
  DetailPanels::Clear(channelDetails.get());
  if (proMixGame()) {
    if (ProMixOverlayHost* host = ProMixOverlayHost::current()) host->returnToProMixMenu();
    return;
  }
  if (VelmoraGameManager* m = VelmoraGameManager::instance.get()) m->NextQuestion();
}

// The starting arrangement, first window up and rows hidden, and the reverse of the switch
// ActivateOverlayWindow makes.
void AnswersOverlayManager::DeactivateOverlayWindow() {
  show(answersFeedbackOverlay, false);
  show(firstAnswerWindow, true);
}

// Acts on the panel holder inside the popup and leaves the popup itself in place.
void AnswersOverlayManager::destroyPanels(plat::GameObject* popup) {
  if (!popup) return;
  DetailPanels::Clear(popup->findChild("Swipe Zone/Panel Holder"));
}

// ---------------------------------------------------------------------------------------

OverlayManager::OverlayManager() = default;
OverlayManager::~OverlayManager() = default;
OverlayManager::OverlayManager(const OverlayManager& o)
    : Cloneable(o),
      header(o.header),
      rightSound(o.rightSound),
      wrongSound(o.wrongSound),
      rightColor(o.rightColor),
      wrongColor(o.wrongColor) {}

// The copy constructor carries no audio source over, so one is made on first use. It has to exist
// before ShowCorrect, which skips the sound without one.
void OverlayManager::SetAccuracyReadout(float accuracy, bool isRight) {
  if (!audioSource) audioSource = std::make_unique<plat::AudioSource>();
  if (plat::Text* h = header.get()) h->text = AnswersOverlayManager::AccuracyText(accuracy);
  ShowCorrect(isRight);
}

void OverlayManager::ShowCorrect(bool isRight) {
  if (plat::Text* h = header.get()) h->color = isRight ? rightColor : wrongColor;
  const auto& clip = isRight ? rightSound : wrongSound;
  if (clip && audioSource) audioSource->playOneShot(clip);
}

// ---------------------------------------------------------------------------------------

void OverlayToggle::awake() {
  // With the flag false, the Toggle below takes its hiding branch, so the overlay starts out of
  // sight.
  active = false;
  Toggle();
}

// Here active is true while the overlay is scaled to nothing, and the next call brings it back.
// The object itself stays enabled throughout; only its scale changes.
void OverlayToggle::Toggle() {
  plat::GameObject* o = overlay.get();
  if (!o) return;
  if (!active) {
    plat::Tween::scale(o, {0, 0, 0}, 0.0f);
    // Also set directly, so the scale holds at once and does not wait for the tween's next step.
    plat::rectTransformOf(*o).localScale = {0, 0, 0};
    active = true;
  } else {
    plat::Tween::scale(o, {1, 1, 1}, 0.0f);
    plat::rectTransformOf(*o).localScale = {1, 1, 1};
    active = false;
  }
}

// ---------------------------------------------------------------------------------------

CoinParticles::CoinParticles() = default;
CoinParticles::~CoinParticles() = default;
// The audio source and the pointers to it are left out, as start() makes new ones for each clone.
// The accuracy is not carried over either, so it must be set on the clone before the first step
// reads it.
CoinParticles::CoinParticles(const CoinParticles& o)
    : Cloneable(o),
      wait(o.wait),
      startState(o.startState),
      amount(o.amount),
      particles(o.particles),
      amountText(o.amountText),
      coinClip(o.coinClip),
      runsItself(o.runsItself) {}

void CoinParticles::onCloned(const plat::CloneMap& map) {
  particles = map.remap(particles);
  amountText = map.remap(amountText);
}

// Begins at zero scale so the first step can grow it into view. coinSpawn and coinSound only
// borrow the source that ownSource_ owns. If runsItself is false no routine is started, and the
// owner must call coinControl itself, holding off while wait is true.
void CoinParticles::start() {
  plat::RectTransform& rt = plat::rectTransformOf(gameObject());
  gameObject().setActive(true);
  rt.localScale = {0, 0, 0};
  ownSource_ = std::make_unique<plat::AudioSource>();
  coinSpawn = ownSource_.get();
  coinSound = coinSpawn;
  if (runsItself) startRoutine(run());
}

// One step per pass, then a pause until the step's wait is over. This needs waiting() to have set
// wait by the time it is tested here; otherwise the steps would run straight through.
plat::Routine CoinParticles::run() {
  while (startState != 0) {
    coinControl();
    co_await plat::waitWhile([this] { return wait; });
  }
}

// Each call performs one step and sets the next state: grow in, particles on, shrink away, clean
// up. The waits of 0.25, 1 and 3 seconds put the clean-up about 4.25 s after the start. State 0
// means finished and does nothing.
void CoinParticles::coinControl() {
  switch (startState) {
    case 1: {
      if (!runsItself) {
        amount = CurrentGame::reward;
        int faders = CurrentGame::numberOfFaders;
        // The reward doubles from 80 with up to three faders, from 90 with four and only from 100
        // with more. With four faders, a reward of 10 and an accuracy of 92, the text reads
        // "+20!". A self-running one shows the amount it was given.
        int mark = faders < 4 ? 80 : faders == 4 ? 90 : 100;
        if (accuracy >= mark) amount *= 2;
      }
      if (plat::Text* t = amountText.get()) t->text = "+" + std::to_string(amount) + "!";
      plat::Tween::scale(&gameObject(), {1, 1, 0}, 0.5f).setEase(plat::Ease::OutBack);
      // Shorter than the 0.5 s growth, so the particles come on while the text is still popping
      // in.
      startRoutine(waiting(0.25f));
      if (coinSpawn && coinClip) coinSpawn->playOneShot(coinClip);
      startState = 2;
      break;
    }
    case 2:
      if (plat::GameObject* p = particles.get()) p->setActive(true);
      startRoutine(waiting(1.0f));
      startState = 3;
      break;
    case 3:
      plat::Tween::scale(&gameObject(), {0, 0, 0}, 0.25f);
      // The text is gone after 0.25 s; the rest of the wait leaves the particles time to play
      // before they are switched off.
      startRoutine(waiting(3.0f));
      startState = 4;
      break;
    case 4:
      if (plat::GameObject* p = particles.get()) p->setActive(false);
      // Set before the object is destroyed, so run() finds its loop condition false and takes no
      // further step.
      startState = 0;
      plat::GameObject::destroy(&gameObject());
      break;
    default:
      break;
  }
}

// Only one may run at a time: with two overlapping, the first to finish would lower the flag while
// the other is still counting.
plat::Routine CoinParticles::waiting(float seconds) {
  wait = true;
  co_await plat::waitSeconds(seconds);
  wait = false;
}
