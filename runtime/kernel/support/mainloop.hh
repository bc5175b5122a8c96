#pragma once

#include "tevkern.h"

namespace tevk {

constexpr int kernel_alarm_count = 5;

// The default loop's table, and the alarms that stand in for the kernel's own until a loop is
// installed.
extern tev_MainLoop default_main_loop;
tev_Alarm static_kernel_alarm(int index);

tev_boolean add_foreign_registerers(tev_ForeignRegister reg_input,
                                    tev_ForeignUnregister unreg_input,
                                    tev_ForeignRegister reg_output,
                                    tev_ForeignUnregister unreg_output,
                                    tev_ForeignSetAlarm set_alarm,
                                    tev_ForeignCancelAlarm cancel_alarm);

}  // namespace tevk
