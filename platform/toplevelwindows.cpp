/*
 * Lists, moves and measures the desktop's top-level windows over xcb. Listing and moving first
 * look for a replacement function in the one shared WindowSystem and turn to the X server when
 * that function is empty; measuring goes straight to the server. Each server call builds its own
 * Connection, tests it, and drops it on return, so atoms are looked up anew for each listing.
 * Failures come back as an empty list, false or an empty rectangle.
 */
#include "toplevelwindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// Built on first use with both functions empty, which is the state that means "ask X".
WindowSystem& installed()
{
    static WindowSystem w;
    return w;
}

// One connection per call: the callers are rare (showing and closing a side window), and a
// display that went away must not leave a dead connection behind.
struct Connection {
    // Stays null unless the connection succeeded, so the destructor and operator bool need no
    // other flag.
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

    Connection()
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            return;
        int screenNumber = 0;
        c = xcb_connect(nullptr, &screenNumber);
        // xcb_connect returns an object even when it fails, and that object must still be
        // released. Clearing c afterwards keeps the destructor from releasing it again.
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        // Steps to the screen that DISPLAY names: screenNumber 1 takes one step. If the server has
        // fewer screens, rem reaches 0, root stays 0 and the connection counts as unusable.
        for (int i = 0; it.rem && i < screenNumber; ++i)
            xcb_screen_next(&it);
        if (it.rem)
            root = it.data->root;
    }
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
    explicit operator bool() const { return c && root; }

    xcb_atom_t atom(const char* name) const
    {
        // The 1 asks for the atom only if it already exists. A name no client has used yet gives
        // XCB_ATOM_NONE, which property() answers with empty bytes without asking the server.
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // A property's bytes, at most maxLongs 32-bit units of it.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, quint32 maxLongs,
                        int* format = nullptr) const
    {
        if (name == XCB_ATOM_NONE)
            return QByteArray();
        const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, name, type, 0, maxLongs);
        // xcb replies are allocated with malloc, so they are freed with std::free rather than
        // delete.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(c, cookie, nullptr), &std::free);
        // A missing property arrives as a valid reply of type none. In that case *format is left
        // untouched, so callers set it beforehand.
        if (!reply || reply->type == XCB_ATOM_NONE)
            return QByteArray();
        if (format)
            *format = reply->format;
        // The value's length in bytes, whatever its format.
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }
};

constexpr quint32 TitleLongs = 64; // 256 bytes: a title is read up to 250 characters

QString Title(const Connection& x, xcb_window_t window, xcb_atom_t netName, xcb_atom_t utf8)
{
    // The UTF-8 title is preferred. Older programs set only WM_NAME, whose STRING type is Latin-1,
    // hence the different decoding.
    QByteArray bytes = x.property(window, netName, utf8, TitleLongs);
    QString title = bytes.isEmpty() ? QString::fromLatin1(x.property(window, XCB_ATOM_WM_NAME,
                                                                      XCB_ATOM_STRING, TitleLongs))
                                    : QString::fromUtf8(bytes);
    return title.left(250);
}

QList<TopLevelWindow> ListFromX()
{
    QList<TopLevelWindow> windows;
    Connection x;
    if (!x)
        return windows;
    const xcb_atom_t netName = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    QList<xcb_window_t> ids;
    int format = 0;
    // 4096 units are room for 4096 window ids, as each id takes one 32-bit unit.
    const QByteArray clients = x.property(x.root, x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 4096, &format);
    if (!clients.isEmpty() && format == 32) {
        // xcb hands over 32-bit items packed in 4 bytes each, so 12 bytes give ids at offsets 0, 4
        // and 8. The bound skips an incomplete last item, and memcpy avoids reading through a
        // misaligned pointer.
        for (qsizetype i = 0; i + 4 <= clients.size(); i += 4) {
            xcb_window_t id;
            std::memcpy(&id, clients.constData() + i, 4);
            ids << id;
        }
    } else {
        // No window manager: the root's mapped children are the top-level windows.
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.root), nullptr), &std::free);
        if (!tree)
            return windows;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(x.c, xcb_get_window_attributes(x.c, children[i]), nullptr),
                &std::free);
            // Override-redirect windows are menus, tooltips and the like, which a window manager
            // would not list either. A child that vanished since the query has no attributes and
            // is passed over.
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && !attributes->override_redirect)
                ids << children[i];
        }
    }
    for (const xcb_window_t id : ids)
        windows << TopLevelWindow{id, Title(x, id, netName, utf8)};
    return windows;
}

bool MoveInX(quint64 id, const QRect& geometry)
{
    Connection x;
    if (!x)
        return false;
    // X refuses a width or height of 0, so both are raised to at least 1. A negative position
    // survives the conversion: -10 becomes 4294967286, whose low 16 bits the server reads as -10
    // again. The values must follow the order of the mask bits: x, y, width, height.
    const quint32 values[] = {quint32(geometry.x()), quint32(geometry.y()), quint32(std::max(geometry.width(), 1)),
                              quint32(std::max(geometry.height(), 1))};
    const xcb_void_cookie_t cookie = xcb_configure_window_checked(
        x.c, xcb_window_t(id),
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    // Waits for the server's verdict, so the request is processed before the connection closes. No
    // error means the window exists and the request was taken; a window manager may still choose
    // another place.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(x.c, cookie), &std::free);
    return !error;
}

} // namespace

QList<TopLevelWindow> ListTopLevelWindows()
{
    // The two functions are tested separately, so a replacement may supply just one and leave the
    // other to X.
    if (installed().list)
        return installed().list();
    return ListFromX();
}

bool MoveTopLevelWindow(quint64 id, const QRect& geometry)
{
    if (installed().move)
        return installed().move(id, geometry);
    return MoveInX(id, geometry);
}

QRect TopLevelWindowGeometry(quint64 id)
{
    Connection x;
    if (!x)
        return QRect();
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, xcb_window_t(id)), nullptr), &std::free);
    if (!reply)
        return QRect();
    return QRect(reply->x, reply->y, reply->width, reply->height);
}

WindowSystem SetWindowSystem(WindowSystem windows)
{
    // The old pair is handed back so that a caller can install it again when done; a default
    // WindowSystem brings X back.
    WindowSystem previous = std::move(installed());
    installed() = std::move(windows);
    return previous;
}

} // namespace platform
