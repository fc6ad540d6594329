#pragma once
// What the main menu's stats panel asks of the stats reader when it opens: the stats
// component on the menu's "StatsGetter" object implements it.
class StatsRefresh {
 public:
  virtual ~StatsRefresh() = default;
  // Starts the member's personal-stats read.
  virtual void UpdateAll() = 0;
};
