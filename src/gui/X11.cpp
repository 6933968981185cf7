/*
 * Talks to the X server directly to find where a window's inside lies on the desktop and to ask
 * the window manager for a move by keyboard. Both functions get the connection through
 * ConnectionOf and answer nullopt or false when there is none, when a reply they need is missing,
 * or when the window manager does not list the move. A build without VALDRAKE_HAVE_XCB gives those
 * same answers at once.
 */
#include "X11.h"

#include <QWidget>

#ifdef VALDRAKE_HAVE_XCB
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace valdrake::gui {

#ifdef VALDRAKE_HAVE_XCB
namespace {

// A reply of the X server, which the caller frees.
template <typename Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

// Replies are allocated with malloc, so free and not delete has to release them. A null reply may
// be wrapped too; the deleter is then not called.
template <typename Reply>
XReply<Reply> Owned(Reply* reply) {
    return XReply<Reply>(reply, &std::free);
}

// The X server's connection, when `window` has a window on one.
xcb_connection_t* ConnectionOf(const QWidget* window) {
    // On another platform, such as Wayland, or before the native window exists, there is nothing
    // to ask about.
    if (QGuiApplication::platformName() != u"xcb" || window->windowHandle() == nullptr) {
        return nullptr;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    // The 1 means "only if it exists": a name the server does not know is not created but comes
    // back as XCB_ATOM_NONE, the same result as a failed reply.
    const auto reply = Owned(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace
#endif

std::optional<QPoint> X11InsidePosition(const QWidget* window) {
#ifdef VALDRAKE_HAVE_XCB
    xcb_connection_t* connection = window->isVisible() ? ConnectionOf(window) : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Only the root window is taken from this reply. Its x and y are relative to the parent, which
    // may be the window manager's frame, so the position comes from translating (0, 0) to the root
    // below.
    const auto geometry =
        Owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
    if (geometry == nullptr) {
        return std::nullopt;
    }
    const auto translated = Owned(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr));
    if (translated == nullptr) {
        return std::nullopt;
    }
    const QPoint devicePosition(translated->dst_x, translated->dst_y);
    // The server counts device pixels; the windows are laid out in Qt's scaled ones.
    const qreal scale = window->devicePixelRatioF();
    const QPoint screenOrigin = window->screen()->geometry().topLeft();
    const QPoint deviceOrigin = (QPointF(screenOrigin) * scale).toPoint();
    return screenOrigin + ((QPointF(devicePosition - deviceOrigin)) / scale).toPoint();
#else
    (void)window;
    return std::nullopt;
#endif
}

bool X11StartKeyboardMove(QWidget* window) {
#ifdef VALDRAKE_HAVE_XCB
    xcb_connection_t* connection = ConnectionOf(window);
    if (connection == nullptr) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    // One query supplies both the root window and the pointer's position on it, which the message
    // needs.
    const auto pointer =
        Owned(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, id), nullptr));
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    const xcb_atom_t moveResize = Atom(connection, "_NET_WM_MOVERESIZE");
    if (pointer == nullptr || supported == XCB_ATOM_NONE || moveResize == XCB_ATOM_NONE) {
        return false;
    }
    const xcb_window_t root = pointer->root;
    const auto list = Owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    // A property that is not set comes back with format 0, so this also catches a desktop without
    // such a window manager.
    if (list == nullptr || list->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
    // The length is in bytes and an atom takes four: 240 bytes are 60 atoms. The 4096 in the
    // request counts four-byte units, so at most 4096 atoms are read.
    const int count = xcb_get_property_value_length(list.get()) / 4;
    if (std::find(atoms, atoms + count, moveResize) == atoms + count) {
        return false;
    }
    constexpr std::uint32_t kMoveByKeyboard = 10;
    constexpr std::uint32_t kFromAnApplication = 1;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = moveResize;
    message.data.data32[0] = static_cast<std::uint32_t>(pointer->root_x);
    message.data.data32[1] = static_cast<std::uint32_t>(pointer->root_y);
    message.data.data32[2] = kMoveByKeyboard;
    message.data.data32[3] = 0;  // no button
    message.data.data32[4] = kFromAnApplication;
    // The window manager takes the keyboard and the pointer for the move.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    // Window managers listen on the root window with these two masks. Exactly 32 bytes are sent,
    // the size of the message struct.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Requests wait in a buffer until flushed. True then means that the request was sent, not that
    // the move has begun.
    xcb_flush(connection);
    return true;
#else
    (void)window;
    return false;
#endif
}

}  // namespace valdrake::gui
