/*
 * Turns sideways drags into page turns and keeps a row of dots in step with them. A drag shifts
 * the holder away from panelLocation; on release a page is chosen and a routine glides the holder
 * to its resting place over several frames. Pages other than the current one are active just while
 * a drag or glide needs them. The swiper picks up the shared carousel in start, so the carousel's
 * awake must have set it by then; without one, paging still works but marks no dots.
 */
#include "frame/swipers.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"

using plat::GameObject;
using plat::Vec3;

// ---------------------------------------------------------------------------------------
// CarouselManager

void CarouselManager::awake() {
  // A second carousel destroys its own object and returns before InitDots, so it adds no dots and
  // the first keeps the shared reference.
  if (instance && instance.get() != this) {
    plat::logInfo("CarouselManager Instance already exists, destroying object");
    GameObject::destroy(&gameObject());
    return;
  }
  instance = this;
  InitDots();
}

void CarouselManager::InitDots() {
  GameObject* holder = panelHolder.get();
  numDots = holder ? static_cast<int>(holder->childCount()) : 0;
  InstantiateDots();
  ColorInDot(0);
}

void CarouselManager::InstantiateDots() {
  GameObject* dot = dotPrefab.get();
  if (!dot) return;
  // Templates are kept inactive; the dots themselves are shown.
  for (int i = 0; i < numDots; ++i) GameObject::instantiate(*dot, &gameObject())->setActive(true);
}

// Pages count from 0 here and match the child order of this object, so a child placed ahead of the
// dots would shift the marking. The old dot is reset first, so naming the same page twice leaves
// it active.
void CarouselManager::ColorInDot(int page) {
  if (GameObject* old = activeDot.get())
    if (auto* img = old->getComponent<plat::Image>()) img->color = inactiveColor;
  GameObject* dot = page >= 0 ? gameObject().child(static_cast<std::size_t>(page)) : nullptr;
  activeDot = dot;
  if (dot)
    if (auto* img = dot->getComponent<plat::Image>()) img->color = activeColor;
}

void CarouselManager::onCloned(const plat::CloneMap& map) {
  dotPrefab = map.remap(dotPrefab);
  panelHolder = map.remap(panelHolder);
  activeDot = map.remap(activeDot);
}

// ---------------------------------------------------------------------------------------
// PageSwiperBase

namespace {

// Positions closer than this count as the same (layout arithmetic leaves float noise).
bool samePosition(Vec3 a, Vec3 b) {
  constexpr float kEps = 1e-3f;
  return std::fabs(a.x - b.x) < kEps && std::fabs(a.y - b.y) < kEps && std::fabs(a.z - b.z) < kEps;
}

}  // namespace

Vec3 PageSwiperBase::parentPosition() const {
  GameObject* p = gameObject().parent();
  if (!p) return {};
  auto* rt = p->getComponent<plat::RectTransform>();
  return rt ? rt->worldPosition() : Vec3{};
}

void PageSwiperBase::start() {
  totalPages = static_cast<int>(gameObject().childCount());
  carouselManager = CarouselManager::instance;
  parentLocation = parentPosition();
  ResetPanelLocations();
}

// The new position is stored before the reset, so one move of the parent causes one reset, not one
// per frame. The reset also returns the player to page 1.
void PageSwiperBase::update() {
  Vec3 p = parentPosition();
  if (!samePosition(p, parentLocation)) {
    parentLocation = p;
    plat::logInfo("Reset");
    ResetPanelLocations();
  }
}

void PageSwiperBase::ResetPanelLocations() {
  Vec3 p = parentPosition();
  holder().setWorldPosition(p);
  panelLocation = p;
  // Must come before DisableAllPanels, which leaves the page at currentPage - 1 active.
  currentPage = 1;
  DisableAllPanels();
  if (GameObject* first = gameObject().child(0)) first->setActive(true);
  if (CarouselManager* c = carouselManager.get()) c->ColorInDot(0);
}

void PageSwiperBase::EnableAllPanels() {
  for (std::size_t i = 0; i < gameObject().childCount(); ++i) gameObject().child(i)->setActive(true);
}

void PageSwiperBase::DisableAllPanels() {
  for (std::size_t i = 0; i < gameObject().childCount(); ++i)
    gameObject().child(i)->setActive(static_cast<int>(i) == currentPage - 1);
}

void PageSwiperBase::OnDrag(const plat::PointerEventData& data) {
  // Positive for a drag to the left. The offset is taken from the resting place, not the last
  // frame, so it doesn't build up: pressed at 800 and now at 500, the holder sits 300 left of
  // rest.
  float difference = data.pressPosition.x - data.position.x;
  holder().setWorldPosition({panelLocation.x - difference, panelLocation.y, panelLocation.z});
  EnableAllPanels();
}

void PageSwiperBase::OnEndDrag(const plat::PointerEventData& data) {
  const float screenWidth = plat::kReferenceWidth;
  float percentage = (data.pressPosition.x - data.position.x) / screenWidth;
  Vec3 from = holder().worldPosition();
  if (std::fabs(percentage) < percentThreshold) {
    startRoutine(SmoothMove(from, panelLocation, easing));
    return;
  }
  // With the default threshold of 0.2, a left drag of a quarter width on page 1 of 3 gives 0.25
  // and moves to page 2, one width to the left. On the last page neither branch applies, so the
  // target stays put and the row glides back.
  Vec3 target = panelLocation;
  if (percentage > 0 && currentPage < totalPages) {
    ++currentPage;
    if (CarouselManager* c = carouselManager.get()) c->ColorInDot(currentPage - 1);
    target.x -= screenWidth;
  } else if (percentage < 0 && currentPage > 1) {
    --currentPage;
    if (CarouselManager* c = carouselManager.get()) c->ColorInDot(currentPage - 1);
    target.x += screenWidth;
  }
  startRoutine(SmoothMove(from, target, easing));
  panelLocation = target;
}

plat::Routine PageSwiperBase::SmoothMove(Vec3 startpos, Vec3 endpos, float seconds) {
  float t = 0;
  while (t <= 1.0f) {
    // A glide of no length lands at once instead of dividing by zero.
    t = seconds > 0 ? t + plat::Engine::instance().deltaTime() / seconds : 2.0f;
    // Smoothstep: slow at both ends, so u = 0.25 gives 0.156 and u = 0.5 gives 0.5. The last step
    // uses endpos itself, leaving no rounding error in the resting place.
    float u = std::clamp(t, 0.0f, 1.0f);
    float s = 3 * u * u - 2 * u * u * u;
    holder().setWorldPosition(u >= 1.0f ? endpos : startpos + (endpos - startpos) * s);
    co_await plat::nextFrame();
  }
  DisableAllPanels();
}
