/* The least window manager for the test display: it maps and configures
 * top-level windows as they ask and keeps their WM_STATE property, nothing
 * else (no frames, no focus, no placement). Wine waits up to 2 s for that
 * property each time it hides a window it hands to a window manager; with
 * nobody to set it, every hide cost the whole wait.
 * Ends with its display. Built and started by tools/wine-run. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

static Atom wm_state;

static void set_state(Display *d, Window w, long state) {
  long data[2] = {state, None};
  XChangeProperty(d, w, wm_state, wm_state, 32, PropModeReplace, (unsigned char *)data, 2);
}

/* A window may be gone by the time its request is answered. */
static int ignore_errors(Display *d, XErrorEvent *e) {
  (void)d;
  (void)e;
  return 0;
}

int main(void) {
  Display *d = XOpenDisplay(NULL);
  if (!d) return 1;
  wm_state = XInternAtom(d, "WM_STATE", False);
  XSetErrorHandler(ignore_errors);
  Window root = DefaultRootWindow(d);
  XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    switch (e.type) {
      case MapRequest:
        set_state(d, e.xmaprequest.window, NormalState);
        XMapWindow(d, e.xmaprequest.window);
        break;
      case ConfigureRequest: {
        XConfigureRequestEvent *r = &e.xconfigurerequest;
        XWindowChanges c = {r->x, r->y, r->width, r->height, r->border_width, r->above, r->detail};
        XConfigureWindow(d, r->window, (unsigned)r->value_mask, &c);
        break;
      }
      case CirculateRequest:
        if (e.xcirculaterequest.place == PlaceOnTop)
          XRaiseWindow(d, e.xcirculaterequest.window);
        else
          XLowerWindow(d, e.xcirculaterequest.window);
        break;
      case UnmapNotify:
        /* A window unmapped, or withdrawn by its client (a sent notice). */
        if (e.xunmap.event == root || e.xunmap.send_event) set_state(d, e.xunmap.window, WithdrawnState);
        break;
    }
    XFlush(d);
  }
}
