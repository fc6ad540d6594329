#pragma once
// Horizontally swipeable pages: the player drags the row of pages sideways and on release
// it glides to the next or previous page, or back when the drag was short. A row of dots
// (CarouselManager) marks the current page.
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

class CarouselManager : public plat::Cloneable<CarouselManager> {
 public:
  // The first carousel created.
  static inline plat::Ref<CarouselManager> instance;

  // One dot; it carries an image.
  plat::Ref<plat::GameObject> dotPrefab;
  // The pages' holder, whose children are counted.
  plat::Ref<plat::GameObject> panelHolder;
  plat::Color activeColor = plat::Color::white();
  plat::Color inactiveColor = plat::Color::white();
  int numDots = 0;
  // The dot coloured last.
  plat::Ref<plat::GameObject> activeDot;

  void InitDots();
  void InstantiateDots();
  void ColorInDot(int page);

  void onCloned(const plat::CloneMap& map) override;

 protected:
  void awake() override;
};

// Placed on the object whose children are the pages.
class PageSwiperBase : public plat::Component, public plat::DragHandler, public plat::EndDragHandler {
 public:
  // Least horizontal drag, as a fraction of the screen width, that turns the page.
  float percentThreshold = 0.2f;
  // Seconds of a glide.
  float easing = 0.5f;
  int totalPages = 0;
  // 1-based.
  int currentPage = 1;
  // The holder's resting world position for the current page.
  plat::Vec3 panelLocation;
  // The parent's world position as last seen.
  plat::Vec3 parentLocation;
  plat::Ref<CarouselManager> carouselManager;

  void OnDrag(const plat::PointerEventData& data);
  void OnEndDrag(const plat::PointerEventData& data);
  void ResetPanelLocations();
  void EnableAllPanels();
  void DisableAllPanels();
  plat::Routine SmoothMove(plat::Vec3 startpos, plat::Vec3 endpos, float seconds);

  void onDrag(plat::PointerEventData& e) override { OnDrag(e); }
  void onEndDrag(plat::PointerEventData& e) override { OnEndDrag(e); }
  void onCloned(const plat::CloneMap& map) override { carouselManager = map.remap(carouselManager); }

 protected:
  void start() override;
  void update() override;

 private:
  plat::Vec3 parentPosition() const;
  plat::RectTransform& holder() const { return plat::rectTransformOf(gameObject()); }
};

// Two names for one behaviour; scenes use either.
class PageSwiper : public plat::Cloneable<PageSwiper, PageSwiperBase> {};
class PageSwiper2 : public plat::Cloneable<PageSwiper2, PageSwiperBase> {};
