"""A desktop notification service (org.freedesktop.Notifications) on the test session's bus that records what
programs ask of it and plays the user picking an action.

As a module, `NotificationService()` runs this file as a child process and speaks its line protocol (the
service's capabilities are its arguments; "body-markup" makes it one that reads bodies as markup):

    list                   the notifications so far as a JSON array, oldest first: id, app, summary, body,
                           actions, category, urgency, timeout, at (CLOCK_MONOTONIC seconds when Notify came)
                           and closed (null, or "expired", "dismissed", "program" as the notification
                           protocol numbers them 1-3)
    invoke <id> <key>      sends ActionInvoked and closes the notification as dismissed, as a service does
    quit

Only python3-gi (GDBus) is needed.
"""
import json
import subprocess
import sys
import time

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
CLOSED_REASONS = {1: "expired", 2: "dismissed", 3: "program"}


class NotificationService:
    """The service as a child process of the test."""

    def __init__(self, capabilities=("actions", "body", "persistence")):
        self.process = subprocess.Popen([sys.executable, __file__, *capabilities], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise AssertionError("the notification service did not start")

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        reply = self.process.stdout.readline().rstrip("\n")
        if reply.startswith("error"):
            raise AssertionError(f"notifications: {line!r} failed: {reply}")
        return reply

    def notifications(self):
        return json.loads(self.command("list"))

    def wait_for(self, predicate, timeout=10, message="no such notification"):
        """The first notification the predicate holds for."""
        deadline = time.monotonic() + timeout
        while True:
            notifications = self.notifications()
            found = next((shown for shown in notifications if predicate(shown)), None)
            if found:
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"{message}: {notifications!r}")
            time.sleep(0.02)

    def invoke(self, notification_id, key):
        self.command(f"invoke {notification_id} {key}")

    def stop(self):
        if self.process.poll() is None:
            self.command("quit")
            self.process.wait(timeout=10)


def serve(capabilities):
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    shown = []
    by_id = {}

    def close(notification_id, reason):
        notification = by_id.get(notification_id)
        if notification is None or notification["closed"] is not None:
            return
        notification["closed"] = CLOSED_REASONS[reason]
        bus.emit_signal(None, PATH, NAME, "NotificationClosed", GLib.Variant("(uu)", (notification_id, reason)))

    def on_call(_connection, _sender, _path, _interface, method, parameters, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("merovox-test-notifications", "merovox", "1", "1.2")))
        elif method == "CloseNotification":
            close(parameters.unpack()[0], 3)
            invocation.return_value(None)
        elif method == "Notify":
            at = time.monotonic()
            app, replaces, _icon, summary, body, actions, hints, timeout = parameters.unpack()
            notification_id = replaces if replaces in by_id else len(shown) + 1
            record = {"id": notification_id, "app": app, "summary": summary, "body": body, "actions": actions,
                      "category": hints.get("category"), "urgency": hints.get("urgency"), "timeout": timeout,
                      "at": at, "closed": None}
            shown.append(record)
            by_id[notification_id] = record
            invocation.return_value(GLib.Variant("(u)", (notification_id,)))

    def on_line(stream, _condition):
        line = stream.readline()
        if not line or line.strip() == "quit":
            print("ok", flush=True)
            loop.quit()
            return False
        words = line.split()
        if words[0] == "list":
            print(json.dumps(shown), flush=True)
        elif words[0] == "invoke" and len(words) == 3 and int(words[1]) in by_id:
            notification_id = int(words[1])
            bus.emit_signal(None, PATH, NAME, "ActionInvoked", GLib.Variant("(us)", (notification_id, words[2])))
            close(notification_id, 2)
            print("ok", flush=True)
        else:
            print(f"error unknown command {line.strip()!r}", flush=True)
        return True

    loop = GLib.MainLoop()
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    bus.register_object(PATH, info, on_call, None, None)

    def acquired(*_):
        print("ready", flush=True)

    def lost(*_):
        print("error the name is taken", flush=True)
        loop.quit()

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lost)
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
    loop.run()


if __name__ == "__main__":
    serve(sys.argv[1:])
