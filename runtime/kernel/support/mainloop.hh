#pragma once

#include "tevkern.h"

namespace tevk {

constexpr int kernel_alarm_count = 5;

// The default loop's table, and the alarms that stand in for the kernel's own until a loop is
// installed.
extern tev_MainLoop default_main_loop;
tev_Alarm static_kernel_alarm(int index);

// Whether the default loop is the one installed.
bool default_loop_in_use();

// Whether a run of the default loop would watch fd alone, in one direction, and serve no alarm:
// then a wait for fd may poll it directly, as that run would.
bool default_loop_watches_only(int fd, int input);

// Stops watching the entry of fd in one direction that handler registered with rock, leaving it
// in its place, or watches it again; false when there is no such entry, when a foreign loop is
// added (which keeps every entry), or when one refuses it again (which takes it out). A handler
// that steps aside for a while and comes back costs no new entry: a served connection's, for
// each request.
bool default_loop_suspend_own(int fd, int input, tev_IOHandler handler, void* rock, bool suspended);

// Polls fd alone as a pass of the default loop would; answers whether it is ready (or has an
// exception), false when the time passed or a signal ended the poll.
bool default_loop_poll_one(int fd, int input, int timeout_ms);

// Whether an idle connection's watcher may stay registered while a call waits on its
// descriptor: the default loop, with no foreign loop, which may know one entry per descriptor.
bool default_loop_keeps_watchers();

// Takes out the entry of fd in one direction that handler registered with rock (any rock when
// rock is NULL): with a watcher and a wait on one descriptor, each removes its own.
tev_boolean default_loop_unregister_own(int fd, int input, tev_IOHandler handler, void* rock);

tev_boolean add_foreign_registerers(tev_ForeignRegister reg_input,
                                    tev_ForeignUnregister unreg_input,
                                    tev_ForeignRegister reg_output,
                                    tev_ForeignUnregister unreg_output,
                                    tev_ForeignSetAlarm set_alarm,
                                    tev_ForeignCancelAlarm cancel_alarm);

}  // namespace tevk
