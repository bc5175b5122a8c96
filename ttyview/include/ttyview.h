/* The console window: a scrolling text window that gives a program standard input and output.
 *
 * One window per process, driven by the thread that opened it; none of these functions may be
 * called from another thread, except ttyview_message and ttyview_vmessage.
 *
 * The window is shown on the terminal when standard input and output are a terminal, the program
 * runs in its foreground, and either it was started without arguments or TTYVIEW_SHOW=1 is set.
 * Otherwise it runs off-screen: everything written to it also goes, unchanged, to the process's
 * standard output or error; typed input comes from standard input, whose end reads as the end of
 * input; and nothing waits for a user.
 *
 * The standard-I/O replacements carry a ttyview_ prefix, so that linking this library changes
 * nobody's stdio; include ttyview_stdio.h to call them by their standard names. */
#ifndef TTYVIEW_H
#define TTYVIEW_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#define TTYVIEW_EXPORT __attribute__((visibility("default")))

#if defined(__GNUC__) || defined(__clang__)
#define TTYVIEW_PRINTF(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define TTYVIEW_PRINTF(format_index, first_arg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The size, in bytes with its final NUL, of the caller's buffer that ttyview_gets fills and that
 * ttyview_setmain keeps the argument text in. Neither ever writes beyond it. */
#define TTYVIEW_LINE_MAX 4096

/* The default size of the text buffer, and the least that ttyview_init accepts. */
#define TTYVIEW_BUFFER_DEFAULT 8192
#define TTYVIEW_BUFFER_MIN 1024

/* Window, messages and handlers. */

typedef struct ttyview_window_s* ttyview_window;

/* A message handler: (window, message, wparam, lparam) -> result. */
typedef intptr_t (*ttyview_handler)(ttyview_window window, unsigned message, uintptr_t wparam,
                                    intptr_t lparam);

/* Message numbers; the handler table covers 0 .. TTYVIEW_HANDLERS - 1. */
#define TTYVIEW_HANDLERS 1024
#define TTYVIEW_MSG_DESTROY 0x0002u   /* the window is going away */
#define TTYVIEW_MSG_SIZE 0x0005u      /* lparam: client width | height << 16, in cells */
#define TTYVIEW_MSG_SETFOCUS 0x0007u  /* the window has the keyboard */
#define TTYVIEW_MSG_KILLFOCUS 0x0008u /* the window lost the keyboard */
#define TTYVIEW_MSG_PAINT 0x000Fu     /* part of the window needs drawing */
#define TTYVIEW_MSG_CLOSE 0x0010u     /* the user asked to close; the default destroys */
#define TTYVIEW_MSG_KEYDOWN 0x0100u   /* wparam: a TTYVIEW_KEY_ code */
#define TTYVIEW_MSG_CHAR 0x0102u      /* wparam: the character typed */
#define TTYVIEW_MSG_HSCROLL 0x0114u   /* wparam: scroll code | thumb position << 16 */
#define TTYVIEW_MSG_VSCROLL 0x0115u   /* wparam: scroll code | thumb position << 16 */

/* Scroll request codes (low 16 bits of wparam of the scroll messages). */
#define TTYVIEW_SCROLL_LINEUP 0
#define TTYVIEW_SCROLL_LINEDOWN 1
#define TTYVIEW_SCROLL_PAGEUP 2
#define TTYVIEW_SCROLL_PAGEDOWN 3
#define TTYVIEW_SCROLL_THUMBPOSITION 4
#define TTYVIEW_SCROLL_THUMBTRACK 5
#define TTYVIEW_SCROLL_TOP 6
#define TTYVIEW_SCROLL_BOTTOM 7
#define TTYVIEW_SCROLL_ENDSCROLL 8

/* Key codes of TTYVIEW_MSG_KEYDOWN: the eight cursor keys. */
#define TTYVIEW_KEY_PAGEUP 0x21
#define TTYVIEW_KEY_PAGEDOWN 0x22
#define TTYVIEW_KEY_END 0x23
#define TTYVIEW_KEY_HOME 0x24
#define TTYVIEW_KEY_LEFT 0x25
#define TTYVIEW_KEY_UP 0x26
#define TTYVIEW_KEY_RIGHT 0x27
#define TTYVIEW_KEY_DOWN 0x28

/* The three fixed fonts that ttyview_setfont accepts. On a character grid each is one cell. */
#define TTYVIEW_FONT_OEM_FIXED 10
#define TTYVIEW_FONT_ANSI_FIXED 11
#define TTYVIEW_FONT_SYSTEM_FIXED 16

/* Opens the window with a text buffer of buffer_size bytes (0 keeps the current size, at first
 * TTYVIEW_BUFFER_DEFAULT; others are raised to TTYVIEW_BUFFER_MIN). instance, previous and show
 * are not used on this host (see the top of this file for when the window is shown). Returns 1,
 * or 0 when the window is already open or cannot be made (after an error box). At process exit
 * the program waits in ttyview_end until the user closes a window still shown. A window that the
 * user closes (Ctrl-C on the terminal) at any other time ends the process with status 0, after
 * the close function ran. */
TTYVIEW_EXPORT int ttyview_init(void* instance, void* previous, int show, int buffer_size);

/* The window procedure: messages below TTYVIEW_HANDLERS go to the handler table, others to the
 * default procedure. */
TTYVIEW_EXPORT intptr_t ttyview_WndProc(ttyview_window window, unsigned message, uintptr_t wparam,
                                        intptr_t lparam);

/* Fills every entry of the handler table with the default handler. */
TTYVIEW_EXPORT void wmhandler_init(void);
/* The handler of message; NULL for message >= TTYVIEW_HANDLERS. */
TTYVIEW_EXPORT ttyview_handler wmhandler_get(unsigned message);
/* Installs handler (NULL installs the default) and returns the one it replaced, never NULL;
 * returns NULL and changes nothing for message >= TTYVIEW_HANDLERS. */
TTYVIEW_EXPORT ttyview_handler wmhandler_set(unsigned message, ttyview_handler handler);

/* Dispatches every pending message of the window. Returns 0. */
TTYVIEW_EXPORT int ttyview_yield(void);
/* Dispatches messages until the user has closed the window; returns at once when no window is
 * open or it is off-screen. A window closed during this wait does not end the process, so the
 * program keeps its own exit status. */
TTYVIEW_EXPORT void ttyview_end(void);
/* Destroys the window without ending the process. */
TTYVIEW_EXPORT void ttyview_close(void);

typedef void (*ttyview_close_function)(void);
/* Sets the function called when the window is destroyed (NULL: none); returns function. */
TTYVIEW_EXPORT ttyview_close_function ttyview_onclose(ttyview_close_function function);

/* The window, or NULL while none is open. */
TTYVIEW_EXPORT ttyview_window ttyview_hwnd(void);
/* Keeps the first 127 characters of title (copied) and shows them when the window is open. */
TTYVIEW_EXPORT void ttyview_settitle(const char* title);
/* Turns repainting after output on or off; returns the previous setting, or 0 and changes nothing
 * while no window is open. */
TTYVIEW_EXPORT int ttyview_setpaint(int on);
/* Makes font current and returns 1 when it is one of the TTYVIEW_FONT_ values; else returns 0. */
TTYVIEW_EXPORT int ttyview_setfont(int font);

/* Empties the text and resets the view. */
TTYVIEW_EXPORT void ttyview_clear(void);
/* Shows a message box captioned with the window's title holding the formatted text (at most 255
 * characters), with OK, or OK and Cancel when ok_cancel is nonzero. Returns nonzero for OK.
 * Off-screen the box is a line on standard error, answered with OK. */
TTYVIEW_EXPORT int ttyview_warn(int ok_cancel, const char* format, ...) TTYVIEW_PRINTF(2, 3);

/* Standard I/O in the window. While no window is open the output functions print nothing and
 * return 0, ttyview_gets returns NULL and ttyview_fgetchar 0. A formatted text is shown cut at
 * 4095 characters. */

TTYVIEW_EXPORT int ttyview_printf(const char* format, ...) TTYVIEW_PRINTF(1, 2);
TTYVIEW_EXPORT int ttyview_vprintf(const char* format, va_list args) TTYVIEW_PRINTF(1, 0);
/* stdout and stderr go to the window; any other stream is written by the C library's vfprintf,
 * window or not. */
TTYVIEW_EXPORT int ttyview_fprintf(FILE* stream, const char* format, ...) TTYVIEW_PRINTF(2, 3);
TTYVIEW_EXPORT int vfprintf_ttyview(FILE* stream, const char* format, va_list args)
    TTYVIEW_PRINTF(2, 0);
/* Writes text and a newline; returns 0. text is not modified. */
TTYVIEW_EXPORT int ttyview_puts(const char* text);
/* Writes one character; returns it. */
TTYVIEW_EXPORT int ttyview_fputchar(int c);
/* Waits for the next typed character and echoes it; Enter reads as '\n', Ctrl-Z and the end of
 * standard input as -1. */
TTYVIEW_EXPORT int ttyview_fgetchar(void);
/* Reads one edited line (backspace and escape edit it) into buffer without its newline. A line
 * holds at most TTYVIEW_LINE_MAX - 1 characters; further characters are refused with a beep.
 * Returns buffer, or NULL at the end of input. */
TTYVIEW_EXPORT char* ttyview_gets(char buffer[TTYVIEW_LINE_MAX]);
/* Nonzero when typed characters are waiting. */
TTYVIEW_EXPORT int ttyview_kbhit(void);

/* For libraries and tools whose messages must never be lost: writes to the window when one is
 * open on the calling thread, and to stream itself otherwise. Returns the characters written. */
TTYVIEW_EXPORT int ttyview_message(FILE* stream, const char* format, ...) TTYVIEW_PRINTF(2, 3);
TTYVIEW_EXPORT int ttyview_vmessage(FILE* stream, const char* format, va_list args)
    TTYVIEW_PRINTF(2, 0);

/* Program start. */

/* Opens the window titled title, sets the working directory (a dialog, when command_line is NULL
 * or empty), takes the argument text from command_line or from a line typed at the prompt
 * "Enter args:", splits it at blanks and tabs and echoes what it found. argv (maxargs entries)
 * receives argv0, the arguments and a final NULL, pointing into buffer; *argc their count.
 * Returns 1 when the vector is ready, -1 when the program should end at once: the window could
 * not be opened, the dialog was cancelled, input ended at the prompt, or the argument text does
 * not fit in buffer or in argv (these say so first). In all but the first case the window is
 * closed before returning. instance, previous and show are not used. */
TTYVIEW_EXPORT int ttyview_setmain(void* instance, void* previous, const char* command_line,
                                   int show, int* argc, char** argv, int maxargs, const char* title,
                                   const char* argv0, char buffer[TTYVIEW_LINE_MAX]);

/* The same for arguments the host has already split, as main receives them (host_argv[0], the
 * program, is not used): each host argument stays one argument, blanks and all. */
TTYVIEW_EXPORT int ttyview_setmain_argv(int host_argc, char* const* host_argv, int* argc,
                                        char** argv, int maxargs, const char* title,
                                        const char* argv0, char buffer[TTYVIEW_LINE_MAX]);

/* Sets the title and opens the window with the default buffer; the window closes by itself when
 * the process exits instead of waiting for the user. Returns what ttyview_init returns. */
TTYVIEW_EXPORT int ttyview_console(void* instance, void* previous, int show, int ignored,
                                   const char* title);

#ifdef __cplusplus
}
#endif

#endif /* TTYVIEW_H */
