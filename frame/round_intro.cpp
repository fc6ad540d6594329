/*
 * Plays the title card as a seven-step state machine. Each frame update() runs one step unless the
 * shared wait flag is up, and a timed step starts a Waiting() routine that lowers the flag when
 * its delay ends. Steps 1 to 5 show the card and halt it; after reload(), steps 6 and 7 bring the
 * stage back and reset the animators before step 1 runs again. The texts are read at step 1, so
 * setMetadata() has to run before a replay gets there.
 */
#include "frame/round_intro.h"

#include "frame/state.h"

namespace {

// An object without a Text is left alone, but the reference itself must be set.
void setText(const plat::Ref<plat::GameObject>& go, const std::string& s) {
  if (auto* t = go->getComponent<plat::Text>()) t->text = s;
}

}  // namespace

void HorizontalTransitionManager::setMetadata(const std::string& gameMode, const std::string& gameLevel,
                                              const std::string& gameMix, const std::string& metaTitle,
                                              const std::string& metaGenre, const std::string& /*metaBpm*/,
                                              const std::string& /*metaKey*/) {
  mode = gameMode;
  level = "LEVEL " + gameLevel;
  // The pro-mix mode passes the engineer's name, which stands alone.
  mix = CurrentGame::gameType == "ProMixMode" ? gameMix : "Mix " + gameMix;
  songTitle = metaTitle;
  songGenre = metaGenre;
}

// Meant for the halt after step 5; during a timed step it would cut that wait short.
void HorizontalTransitionManager::reload() { wait = false; }

void HorizontalTransitionManager::resetForTests() {
  wait = false;
  mode = level = mix = songTitle = songGenre = "Placeholder";
}

void HorizontalTransitionManager::start() {
  stateControl = 1;
  wait = false;
}

void HorizontalTransitionManager::update() {
  if (wait) return;
  ControlAnimation();
  // A step that started no wait leaves the card halted until reload().
  wait = true;
}

// When the delay ends, the next update() runs the step that stateControl already names.
plat::Routine HorizontalTransitionManager::Waiting(float seconds) {
  wait = true;
  co_await plat::waitSeconds(seconds);
  wait = false;
}

void HorizontalTransitionManager::ControlAnimation() {
  switch (stateControl) {
    case 1:
      objectMix->setActive(true);
      Hex->setTrigger("Start");
      startRoutine(Waiting(0.55f));
      setText(objectMode, mode);
      setText(objectLevel, level);
      setText(objectMix, mix);
      setText(objectTitle, songTitle);
      setText(objectGenre, songGenre);
      stateControl = 2;
      break;
    case 2:
      SongDetails->setTrigger("Start");
      startRoutine(Waiting(0.33f));
      stateControl = 3;
      break;
    case 3:
      transition->setTrigger("Start");
      startRoutine(Waiting(4.4f));
      stateControl = 4;
      break;
    case 4:
      transition->setTrigger("FadeIn");
      Hex->setTrigger("Return");
      SongDetails->setTrigger("Return");
      backdrop->setActive(false);
      startRoutine(Waiting(0.4f));
      stateControl = 5;
      break;
    // This step starts no routine, so update() leaves wait up and the card halts here. The scale
    // is saved before it is zeroed, for step 6 to put back.
    case 5: {
      plat::RectTransform& stage = plat::rectTransformOf(*animationObject);
      defaultScale = stage.localScale;
      stage.localScale = {0, 0, 0};
      stateControl = 6;
      break;
    }
    case 6:
      plat::rectTransformOf(*animationObject).localScale = defaultScale;
      transition->setTrigger("FadeOut");
      startRoutine(Waiting(1.0f));
      stateControl = 7;
      break;
    // Leads back to step 1, so new texts appear about 1.2 seconds after reload(): 1.0 from step 6
    // plus 0.2 here.
    case 7:
      transition->setTrigger("Reset");
      Hex->setTrigger("Reset");
      SongDetails->setTrigger("Reset");
      backdrop->setActive(true);
      startRoutine(Waiting(0.2f));
      objectMix->setActive(false);
      stateControl = 1;
      break;
    default:
      break;
  }
}

// A new object reference in the class needs a line here too.
void HorizontalTransitionManager::onCloned(const plat::CloneMap& map) {
  transition = map.remap(transition);
  Hex = map.remap(Hex);
  SongDetails = map.remap(SongDetails);
  backdrop = map.remap(backdrop);
  animationObject = map.remap(animationObject);
  objectMode = map.remap(objectMode);
  objectLevel = map.remap(objectLevel);
  objectMix = map.remap(objectMix);
  objectTitle = map.remap(objectTitle);
  objectGenre = map.remap(objectGenre);
}
