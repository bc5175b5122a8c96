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

// Whether a run of the default loop would serve no alarm, only the descriptors of its table:
// then a wait may poll them itself, as that run would, while nothing but its own is ready.
bool default_loop_polls_plainly();

// Stops watching the entry of fd in one direction that handler registered with rock, leaving it
// in its place, or watches it again; false when there is no such entry, when a foreign loop is
// added (which keeps every entry), or when one refuses it again (which takes it out). A handler
// that steps aside for a while and comes back costs no new entry: a served connection's, for
// each request.
bool default_loop_suspend_own(int fd, int input, tev_IOHandler handler, void* rock, bool suspended);

// What a poll of a waited descriptor together with the default loop's table found: nothing
// (the time passed or a signal ended the poll), the waited descriptor alone ready (or with an
// exception), or another descriptor of the table ready, which the loop is to serve.
enum class PollFound { nothing, waited_alone, others };

// Polls fd, in one direction, with every other entry of the default loop's table, as a pass of
// the loop would, and serves none of them; entries of fd in the same direction count as fd.
PollFound default_loop_poll_with_table(int fd, int input, int timeout_ms);

// Whether the default loop's table watches fd alone, in one direction: a poll with the table would
// poll nothing else.
bool default_loop_watches_only(int fd, int input);

// Whether a wait for input on fd without a time limit would be a poll of fd alone: no wait
// technology, no other wait under way, and a default loop that polls plainly and watches nothing
// else. The caller may then read fd in a receive that waits instead, one system call for two.
bool wait_would_poll_alone(int fd);

// Whether an idle connection's watcher may stay registered while a call waits on its
// descriptor: the default loop, with no foreign loop, which may know one entry per descriptor.
bool default_loop_keeps_watchers();

// Takes out the entry of fd in one direction that handler registered with rock (any rock when
// rock is NULL): with a watcher and a wait on one descriptor, each removes its own.
tev_boolean default_loop_unregister_own(int fd, int input, tev_IOHandler handler, void* rock);

// Waits until the peer of the stream socket fd ends its stream (or fd fails or is closed), or
// the due time passes: bytes that arrive do not end it. Only the thread package's wait
// technology waits so; under another, and without one, it is the wait for input.
void wait_for_end_of_stream(int fd, int* sure, tev_FineTime* due, tev_Error* err);

tev_boolean add_foreign_registerers(tev_ForeignRegister reg_input,
                                    tev_ForeignUnregister unreg_input,
                                    tev_ForeignRegister reg_output,
                                    tev_ForeignUnregister unreg_output,
                                    tev_ForeignSetAlarm set_alarm,
                                    tev_ForeignCancelAlarm cancel_alarm);

}  // namespace tevk
