/*
 * Runs the channel strips of the console. A cloned strip slides its sections in, and Init then
 * ties it to its channel number, audio source and name. Its buttons send that number to the single
 * ExpandChannelStripManager, which moves the strip to the expand layer, leaves a placeholder in
 * the row and later puts the strip back where the placeholder stands. Separate components show the
 * fader's level and keep the value bubble at the handle. Skins are applied to the strip template,
 * so they must be in place before strips are cloned from it.
 */
#include "console/channel_strip.h"

#include <cmath>
#include <cstdio>

#include "console/right_panel.h"
#include "console/strip_audio.h"
#include "frame/state.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/tween.h"

namespace {

// A reference that yields no object is skipped, which lets optional parts such as the fader
// highlight stay unset.
void showObj(const plat::Ref<plat::GameObject>& obj, bool on) {
  if (plat::GameObject* g = obj.get()) g->setActive(on);
}

// Switches an object's layout group off and on, so it places its children afresh.
void rebuildLayout(plat::GameObject* obj) {
  if (!obj) return;
  if (auto* group = obj->getComponent<plat::LayoutGroup>()) {
    group->setEnabled(false);
    group->setEnabled(true);
    // An object hidden by itself or by a parent is not placed here, so callers show a panel before
    // rebuilding it.
    if (obj->activeInHierarchy()) group->layout();
  }
}

}  // namespace

// ---- ChannelStripMetaData

void ChannelStripMetaData::onCloned(const plat::CloneMap& map) {
  // Each part reference goes through the clone map so that the copy works on its own parts. A new
  // part reference needs a line here too. The index, source and name are left out because Init
  // sets them for each strip.
  expandButton = map.remap(expandButton);
  shrinkButton = map.remap(shrinkButton);
  levelMeter = map.remap(levelMeter);
  shrinkPanel = map.remap(shrinkPanel);
  reverbDelayOutline = map.remap(reverbDelayOutline);
  panEQOutline = map.remap(panEQOutline);
  volumeOutline = map.remap(volumeOutline);
  volumeSliderHandle = map.remap(volumeSliderHandle);
  volumeSlider = map.remap(volumeSlider);
  titleArea = map.remap(titleArea);
  titleBox = map.remap(titleBox);
  shrinkPanelText = map.remap(shrinkPanelText);
  soloButton = map.remap(soloButton);
  faderHighlight = map.remap(faderHighlight);
}

// Call this before InitLevelMeter, which hands the source stored here to the meter. Both buttons
// get the same index as the strip, and ShrinkChannelStrip relies on that match.
void ChannelStripMetaData::Init(int stripIndex, plat::AudioSource* source, std::string name) {
  plat::logInfo("Chanel Index::" + std::to_string(stripIndex));
  index = stripIndex;
  src = source;
  channelName = std::move(name);
  if (auto* b = expandButton.get()) b->channelStripInd = stripIndex;
  if (auto* b = shrinkButton.get()) b->channelStripInd = stripIndex;
  if (auto* t = titleBox.get()) t->text = channelName;
  if (auto* t = shrinkPanelText.get()) t->text = channelName;
  // Done after the new name is set and before the panel is hidden, since rebuildLayout places
  // children at once only while the panel is active.
  rebuildLayout(shrinkPanel.get());
  showObj(shrinkPanel, false);
  SetOutlineActive(false);
  SetFaderHighlightActive(false);
}

void ChannelStripMetaData::InitLevelMeter(int stripIndex) {
  if (auto* meter = levelMeter.get()) meter->Init(src, stripIndex);
}

void ChannelStripMetaData::SetOutlineActive(bool on) {
  showObj(reverbDelayOutline, on);
  showObj(panEQOutline, on);
  showObj(volumeOutline, on);
}

void ChannelStripMetaData::SetFaderHighlightActive(bool on) { showObj(faderHighlight, on); }

void ChannelStripMetaData::SetTitleAreaActive(bool on) {
  plat::GameObject* area = titleArea.get();
  if (!area) return;
  // Switches the children and not the area itself, so the area keeps its place in the strip's
  // layout.
  for (std::size_t i = 0; i < area->childCount(); ++i) area->child(i)->setActive(on);
}

void ChannelStripMetaData::onDestroy() {
  // Lets the manager drop its placeholder and layer if this was the enlarged strip; for another
  // strip the call has no effect.
  if (auto* m = ExpandChannelStripManager::instance.get()) m->ForgetExpanded(&gameObject());
}

// ---- ExpandChannelStripManager

void ExpandChannelStripManager::awake() { instance = this; }

void ExpandChannelStripManager::onDestroy() {
  // Clears the shared reference only if it still names this manager, so a late destruction cannot
  // remove a newer one.
  if (instance.get() == this) instance.reset();
}

void ExpandChannelStripManager::ExpandChannelStrip(int i) {
  // One strip at a time: a second request first puts the enlarged one back.
  if (isExpanded()) ShrinkExpandedChannelStrip();
  plat::GameObject& row = gameObject();
  // The max keeps a negative index from turning into a huge unsigned one; the check below then
  // rejects it.
  plat::GameObject* strip = row.child(static_cast<std::size_t>(std::max(i, 0)));
  if (i < 0 || !strip) {
    plat::logError("ExpandChannelStripManager: no channel strip " + std::to_string(i) + " to expand");
    return;
  }
  auto* meta = strip->getComponent<ChannelStripMetaData>();
  expandedChannelStrip = strip;
  // Remembered for strips without metadata, and as the place to return to when there is no
  // placeholder.
  expandedIndex_ = i;

  const std::string& type = CurrentGame::gameType;
  if (type == "ProMixMode" || type == "FreeMixMode" || type == "training module")
    if (auto* panel = plat::findObjectOfType<RightPanelUIManager>()) {
      if (meta)
        if (auto* label = panel->channelName.get()) label->text = meta->channelName;
      panel->selectedChannel = strip;
    }

  plat::RectTransform& rt = plat::rectTransformOf(*strip);
  if (plat::GameObject* prefab = channelStripSpacePrefab.get()) {
    plat::GameObject* space = plat::GameObject::instantiate(*prefab, &row);
    // The placeholder takes the strip's position and pushes the strip one further along. Enlarging
    // strip 2 puts the placeholder at 2 and the strip at 3, until the strip moves to the layer and
    // the row closes up. Its size is taken here, before the strip is scaled.
    space->setSiblingIndex(static_cast<std::size_t>(i));
    plat::rectTransformOf(*space).sizeDelta = rt.rect().size();
    emptySpace = space;
  }

  plat::GameObject* layer = expandLayer.get();
  if (layer) {
    layer->setActive(true);
    // The world position is saved and restored around the change of parent so the strip does not
    // jump. Without a layer it stays in the row and is only scaled and raised.
    plat::Vec3 world = rt.worldPosition();
    strip->setParent(layer);
    rt.setWorldPosition(world);
  }
  // Enlarged as a whole, so its knobs and fader grow with it.
  rt.localScale = {scaleFactor, scaleFactor, 1};
  rt.anchoredPosition.y += kRaise;

  if (meta) {
    // The shrink panel carries the channel name as well, so it stands in for the title area while
    // the strip is enlarged.
    meta->SetTitleAreaActive(false);
    showObj(meta->shrinkPanel, true);
    rebuildLayout(meta->shrinkPanel.get());
    // The choice rests on the object's name, so renaming the pro-mix strip template would send its
    // strips to the outline branch. Pro-mix strips join the panel's selection, and the highlight
    // then goes on for every selected strip, not just this one.
    if (strip->name() == "Channel Strip ProMix(Clone)") {
      if (auto* panel = RightPanelUIManager::Instance.get()) {
        panel->AddToSelectedChannels(strip);
        for (auto& s : panel->selectedChannels)
          if (plat::GameObject* g = s.get())
            if (auto* m = g->getComponent<ChannelStripMetaData>()) m->SetFaderHighlightActive(true);
      }
    } else {
      meta->SetOutlineActive(true);
    }
  }
}

void ExpandChannelStripManager::ShrinkChannelStrip(int i) {
  plat::GameObject* strip = expandedChannelStrip.get();
  if (!strip) return;
  auto* meta = strip->getComponent<ChannelStripMetaData>();
  // The metadata index is preferred because it is the number the strip's own shrink button sends.
  // If strip 2 is enlarged, a request for 3 is logged and changes nothing.
  int enlarged = meta ? meta->index : expandedIndex_;
  if (i != enlarged) {
    plat::logWarning("Tried to shrink a channel strip that hadn't been expanded");
    return;
  }
  plat::logInfo("ExpandChannelStripManager.ShrinkChannelStrip for channel " + std::to_string(i));
  if (meta) meta->SetTitleAreaActive(true);
  plat::RectTransform& rt = plat::rectTransformOf(*strip);
  // Back in the row before the layer goes, so the strip itself never turns inactive.
  strip->setParent(&gameObject());
  if (plat::GameObject* layer = expandLayer.get()) layer->setActive(false);
  if (plat::GameObject* space = emptySpace.get()) {
    // Read from the placeholder itself, so the strip returns to the right spot even if the row has
    // changed meanwhile. With the placeholder at 2, the strip takes 2.
    std::size_t at = space->siblingIndex();
    // Out of the layout at once; the object itself goes at the end of the frame.
    space->setActive(false);
    plat::GameObject::destroy(space);
    strip->setSiblingIndex(at);
  } else {
    // With no placeholder, the strip goes back to the index it was enlarged from.
    strip->setSiblingIndex(static_cast<std::size_t>(std::max(expandedIndex_, 0)));
  }
  emptySpace.reset();
  rt.localScale = {1, 1, 1};
  if (meta) {
    showObj(meta->shrinkPanel, false);
    meta->SetOutlineActive(false);
  }
  expandedChannelStrip.reset();
  expandedIndex_ = -1;
}

void ExpandChannelStripManager::ShrinkExpandedChannelStrip() {
  plat::GameObject* strip = expandedChannelStrip.get();
  if (!strip) return;
  auto* meta = strip->getComponent<ChannelStripMetaData>();
  // Passes the strip's own number, so the mismatch check in ShrinkChannelStrip cannot refuse it.
  ShrinkChannelStrip(meta ? meta->index : expandedIndex_);
}

void ExpandChannelStripManager::ForgetExpanded(plat::GameObject* strip) {
  // Called while the strip is being destroyed, so it compares raw pointers and does not move or
  // rescale the strip. Only the placeholder, the layer and the manager's own state are cleaned up.
  if (!strip || expandedChannelStrip.raw() != strip) return;
  if (plat::GameObject* space = emptySpace.get()) {
    space->setActive(false);
    plat::GameObject::destroy(space);
  }
  emptySpace.reset();
  if (plat::GameObject* layer = expandLayer.get()) layer->setActive(false);
  expandedChannelStrip.reset();
  expandedIndex_ = -1;
}

void ExpandChannelStripButton::ExpandButtonPressed() {
  if (auto* m = ExpandChannelStripManager::instance.get()) m->ExpandChannelStrip(channelStripInd);
}

void ShrinkChannelStripButton::ShrinkButtonPressed() {
  if (auto* m = ExpandChannelStripManager::instance.get()) m->ShrinkChannelStrip(channelStripInd);
}

void ExpandLayer::EmptySpaceClicked() {
  if (auto* m = ExpandChannelStripManager::instance.get()) m->ShrinkExpandedChannelStrip();
}

void ExpandLayer::onPointerClick(plat::PointerEventData&) { EmptySpaceClicked(); }

// ---- FaderEntry

void FaderEntry::onCloned(const plat::CloneMap& map) {
  VerticalLayoutGroup = map.remap(VerticalLayoutGroup);
  Title = map.remap(Title);
  DelayAndVerb = map.remap(DelayAndVerb);
  PanAndEq = map.remap(PanAndEq);
  Fader = map.remap(Fader);
  ElementStart = map.remap(ElementStart);
}

void FaderEntry::awake() { startRoutine(slideIn()); }

// The sections start at 0, 0.05, 0.10 and 0.15 s and each moves for 0.3 s, so the whole slide
// takes about 0.45 s. slidingIn() reports true for that time.
plat::Routine FaderEntry::slideIn() {
  plat::GameObject* column = VerticalLayoutGroup.get();
  plat::LayoutGroup* group = column ? column->getComponent<plat::LayoutGroup>() : nullptr;
  // The sections first take their places, so only their x moves.
  if (group) {
    group->layout();
    // Left enabled, the layout group could place the sections again and work against the tweens.
    group->setEnabled(false);
  }
  sliding_ = true;
  plat::GameObject* sections[] = {Title.get(), DelayAndVerb.get(), PanAndEq.get(), Fader.get()};
  float homes[4] = {};
  for (int i = 0; i < 4; ++i) {
    if (!sections[i]) continue;
    plat::RectTransform& rt = plat::rectTransformOf(*sections[i]);
    plat::Vec3 p = rt.localPosition();
    // The resting x is kept before the section is moved out to kStartX, as it is the tween's
    // target.
    homes[i] = p.x;
    rt.setLocalPosition({kStartX, p.y, p.z});
  }
  for (int i = 0; i < 4; ++i) {
    // Checked again because a section may have been destroyed during the waits between starts.
    if (sections[i] && !sections[i]->destroyed())
      plat::Tween::moveLocalX(sections[i], homes[i], kMoveSeconds).setEase(plat::Ease::InOutSine);
    if (i < 3) co_await plat::waitSeconds(kStagger);
  }
  // Waits out the last section's move before the layout group takes over again.
  co_await plat::waitSeconds(kMoveSeconds);
  if (group) group->setEnabled(true);
  sliding_ = false;
}

// With a null element nothing is scaled, but the full 1.5 s still passes, so a caller's timing
// stays the same.
plat::Routine FaderEntry::PopIn(plat::GameObject* element) {
  if (element) {
    plat::rectTransformOf(*element).localScale = {0, 0, 1};
    plat::Tween::scale(element, {1, 1, 1}, 1.0f).setEase(plat::Ease::OutCubic);
  }
  co_await plat::waitSeconds(1.0);
  co_await plat::waitSeconds(0.5);
}

// ---- Small metadata

void MixerMetaData::start() { numChannels = CurrentGame::numberOfFaders; }

void PanEQPanelMetaData::onCloned(const plat::CloneMap& map) {
  panKnobSpace = map.remap(panKnobSpace);
  eqButtonArea = map.remap(eqButtonArea);
  eqButtonImage = map.remap(eqButtonImage);
}

void ReverbDelayPanelMetaData::onCloned(const plat::CloneMap& map) {
  reverbKnobSpace = map.remap(reverbKnobSpace);
  delayKnobSpace = map.remap(delayKnobSpace);
}

// ---- Value bubble and read-out

void visibility::onCloned(const plat::CloneMap& map) {
  container = map.remap(container);
  handle = map.remap(handle);
}

void visibility::start() {
  // Only the image is disabled, not the object, so lateUpdate keeps the bubble at the handle and
  // it appears in the right place.
  if (auto* c = container.get()) c->setEnabled(false);
  compx = 0.125f;
  compy = 1.3f;
  comp = plat::rectTransformOf(gameObject()).worldPosition();
}

// Follows the handle after the frame's updates, keeping the bubble's own depth, and writes the
// position only when x or y has changed.
void visibility::lateUpdate() {
  plat::RectTransform* h = handle.get();
  if (!h) return;
  plat::Vec3 p = h->worldPosition();
  plat::RectTransform& own = plat::rectTransformOf(gameObject());
  plat::Vec3 target{p.x + offset.x, p.y + offset.y, own.worldPosition().z};
  plat::Vec3 now = own.worldPosition();
  if (now.x != target.x || now.y != target.y) own.setWorldPosition(target);
}

void visibility::objectVisible() {
  if (auto* c = container.get()) c->setEnabled(true);
}

void visibility::objectInvisible() {
  if (auto* c = container.get()) c->setEnabled(false);
}

std::string changeValue::Format(float db) {
  // A fader at the bottom is silence: show the sign of it rather than a number.
  if (std::isinf(db) && db < 0) return "-\u221E dB";
  // A level that is not a number is also shown as silence.
  if (std::isnan(db)) return "-\u221E dB";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f dB", static_cast<double>(db));
  std::string s = buf;
  // Only an exact zero gets the sign: 0 gives "±0.00 dB", while 0.001 rounds to a plain "0.00 dB".
  if (db == 0.0f) s = "\u00B1" + s;
  return s;
}

void changeValue::onCloned(const plat::CloneMap& map) {
  dBValue = map.remap(dBValue);
  slider = map.remap(slider);
}

void changeValue::start() {
  if (!dBValue) dBValue = getComponent<plat::Text>();
  // Hidden by zero alpha and not by disabling, so update keeps the text current and it is right as
  // soon as it is shown.
  if (auto* t = dBValue.get()) t->color = plat::Color(1, 1, 1, 0);
}

void changeValue::update() {
  plat::Text* t = dBValue.get();
  plat::GameObject* s = slider.get();
  auto* fader = s ? s->getComponent<SetVolume>() : nullptr;
  if (!t || !fader) return;
  std::string shown = Format(fader->lastUsedSliderValue);
  // The text is assigned only when the formatted string differs, so a resting fader causes no
  // change each frame.
  if (t->text != shown) t->text = shown;
}

void changeValue::textVisible() {
  if (auto* t = dBValue.get()) t->color = plat::Color(1, 1, 1, 1);
}

void changeValue::textInvisible() {
  if (auto* t = dBValue.get()) t->color = plat::Color(1, 1, 1, 0);
}

// The flag decides the direction and flips even when no layer is set. It must start out matching
// the layer's real state; with the default of false, the first call shows the layer.
void EnableCompressionLayer::EnableCOmpressionLayer() {
  plat::GameObject* layer = compressionLayer.get();
  if (isEnabled) {
    plat::logInfo("compression layer deactive");
    if (layer) layer->setActive(false);
    isEnabled = false;
  } else {
    plat::logInfo("compression layer active");
    if (layer) layer->setActive(true);
    isEnabled = true;
  }
}

// ---- Skin

bool MixingBoardHelper::SkinImage(plat::GameObject* obj, const std::string& spriteName) {
  // Without a skin this returns silently, since the default look is then normal; the failures
  // below are logged.
  plat::AssetBundle* skin = AppUtility::SKIN_PACK_BUNDLE.get();
  if (!skin || !obj) return false;
  auto* im = obj->getComponent<plat::Image>();
  if (!im) {
    plat::logWarning("Skin: \"" + obj->name() + "\" has no image for \"" + spriteName + "\"");
    return false;
  }
  std::shared_ptr<plat::Sprite> sprite = skin->loadSprite(spriteName);
  if (!sprite) {
    // A skin that leaves a sprite out keeps the default look there, never an empty image.
    plat::logWarning("Skin \"" + skin->name() + "\" has no sprite \"" + spriteName + "\"; the default is kept");
    return false;
  }
  im->sprite = std::move(sprite);
  return true;
}

void MixingBoardHelper::APPLY_SKINS(plat::GameObject* background, plat::GameObject*, plat::GameObject*,
                                    plat::GameObject*, plat::GameObject*, plat::GameObject*, plat::GameObject*,
                                    plat::GameObject* instrumentLabel, plat::GameObject* leftPanel,
                                    plat::GameObject* mixingBoardPanel, plat::GameObject* faderPrefab) {
  if (!AppUtility::SKIN_PACK_BUNDLE) return;
  SkinImage(background, "main_bg");
  if (faderPrefab) {
    // Pairs each child path in the strip template with its sprite name in the skin. A further part
    // to be skinned needs a path in StripSkinPaths and a row here.
    struct Part {
      const char* path;
      const char* sprite;
    } parts[] = {{StripSkinPaths::kExpandButton, "expand_button"},  {StripSkinPaths::kFaderHandle, "fader_handle"},
                 {StripSkinPaths::kFaderTrack, "fader_track"},      {StripSkinPaths::kLevelMeterGlass, "level_meter_glass"},
                 {StripSkinPaths::kLevelNotches, "level_meter_notches"}, {StripSkinPaths::kVolumePanel, "volume_panel"}};
    for (const Part& p : parts) {
      plat::GameObject* g = faderPrefab->findChild(p.path);
      if (!g) {
        plat::logWarning(std::string("Skin: the strip template has no \"") + p.path + "\"");
        // A missing part is logged and skipped so that the remaining parts still get their
        // sprites.
        continue;
      }
      SkinImage(g, p.sprite);
    }
  }
  // Null objects may be passed, because SkinImage returns false for them; its result is not needed
  // here.
  SkinImage(instrumentLabel, "instrument_label_display");
  SkinImage(leftPanel, "left_panel");
  SkinImage(mixingBoardPanel, "mixing_board_panel");
}
