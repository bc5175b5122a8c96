// The alarm multiplexer: any number of timed entries, sorted by due time, on one alarm.

#include "raise.hh"
#include "tevkern.h"
#include "trace.hh"

namespace {

bool linked_consistently(const tev_MXAEntry* e) {
  return e->next->prev == e && e->prev->next == e;
}

void unlink(tev_MXAEntry* e) {
  e->prev->next = e->next;
  e->next->prev = e->prev;
}

void clear_links(tev_MXAEntry* e) {
  e->set = false;
  e->next = nullptr;
  e->prev = nullptr;
}

bool is_empty(const tev_MXA* mxa) {
  return mxa->sentinel.next == &mxa->sentinel;
}

}  // namespace

extern "C" {

TEV_EXPORT void tev_MXASet(tev_MXA* mxa, tev_MXAEntry* entry, tev_FineTime due) {
  tev_MXAEntry* const sentinel = &mxa->sentinel;
  const bool was_empty = is_empty(mxa);
  const tev_FineTime earliest = sentinel->next->due;

  tev_MXAEntry* pos;
  if (entry->set) {
    _tev_Assert(linked_consistently(entry), "tev_MXACancel 1");
    if (tev_FineTime_Cmp(entry->due, due) == 0) return;
    pos = entry->next;
    unlink(entry);
  } else {
    _tev_Assert(entry->next == nullptr && entry->prev == nullptr, "tev_MXACancel 2");
    entry->set = true;
    pos = sentinel->next;
  }
  entry->due = due;

  // Forward over the earlier entries, then back over the later ones: a moved entry starts
  // from its old place, which may lie on either side of its new one.
  while (pos != sentinel && tev_FineTime_Cmp(pos->due, due) < 0) pos = pos->next;
  while (pos->prev != sentinel && tev_FineTime_Cmp(pos->prev->due, due) > 0) pos = pos->prev;

  _tev_Assert(pos->prev->next == pos, "tev_MXACancel 3");
  entry->next = pos;
  entry->prev = pos->prev;
  pos->prev->next = entry;
  pos->prev = entry;

  if (was_empty || tev_FineTime_Cmp(sentinel->next->due, earliest) != 0)
    mxa->set_timer(sentinel->next->due);
}

TEV_EXPORT void tev_MXAClear(tev_MXA* mxa, tev_MXAEntry* entry) {
  if (!entry->set) return;
  _tev_Assert(linked_consistently(entry), "tev_MXACancel");
  const tev_FineTime earliest = mxa->sentinel.next->due;
  unlink(entry);
  clear_links(entry);
  if (is_empty(mxa)) {
    mxa->cancel_timer();
  } else if (tev_FineTime_Cmp(mxa->sentinel.next->due, earliest) != 0) {
    mxa->set_timer(mxa->sentinel.next->due);
  }
}

TEV_EXPORT void tev_MXAProc(tev_FineTime now, tev_MXA* mxa) {
  tev_MXAEntry* const sentinel = &mxa->sentinel;
  for (;;) {
    bool fired = false;
    while (!is_empty(mxa) && tev_FineTime_Cmp(sentinel->next->due, now) <= 0) {
      tev_MXAEntry* due = sentinel->next;
      _tev_Assert(due->prev == sentinel && due->next->prev == due, "tev_MXAProc");
      unlink(due);
      clear_links(due);
      mxa->proc(due);
      fired = true;
    }
    // The procedures took time; what came due meanwhile is served before the timer is set.
    if (!fired) break;
    now = tev_FineTime_Now();
  }
  if (is_empty(mxa)) {
    mxa->cancel_timer();
  } else {
    mxa->set_timer(sentinel->next->due);
  }
}

}  // extern "C"
