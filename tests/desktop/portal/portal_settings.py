'''python3-dbusmock template: the desktop portal's Settings interface.

Serves org.freedesktop.appearance's color-scheme the way xdg-desktop-portal
1.16 does: Read returns the value wrapped twice in variants (<<uint32 1>>),
ReadOne (the newer method) once. Parameters (JSON): {"color-scheme": 0|1|2}.
Tests change the value with SetColorScheme, which emits SettingChanged as the
real portal does, emit any other SettingChanged with EmitSettingChanged, and
ask GetCalls on the mock interface who read what.
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Settings'
SYSTEM_BUS = False

APPEARANCE = 'org.freedesktop.appearance'
COLOR_SCHEME = 'color-scheme'


def load(mock, parameters):
    mock.color_scheme = int(parameters.get(COLOR_SCHEME, 0))
    mock.AddProperty(MAIN_IFACE, 'version', dbus.UInt32(2))


def _value(self, namespace, key, variant_level):
    if namespace == APPEARANCE and key == COLOR_SCHEME:
        return dbus.UInt32(self.color_scheme, variant_level=variant_level)
    raise dbus.exceptions.DBusException('Requested setting not found',
                                        name='org.freedesktop.portal.Error.NotFound')


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='v')
def Read(self, namespace, key):
    return _value(self, namespace, key, 2)


@dbus.service.method(MAIN_IFACE, in_signature='ss', out_signature='v')
def ReadOne(self, namespace, key):
    return _value(self, namespace, key, 1)


@dbus.service.method(MAIN_IFACE, in_signature='as', out_signature='a{sa{sv}}')
def ReadAll(self, _namespaces):
    return dbus.Dictionary({APPEARANCE: dbus.Dictionary({COLOR_SCHEME: dbus.UInt32(self.color_scheme)},
                                                        signature='sv')}, signature='sa{sv}')


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def SetColorScheme(self, value):
    self.color_scheme = int(value)
    self.EmitSignal(MAIN_IFACE, 'SettingChanged', 'ssv',
                    [APPEARANCE, COLOR_SCHEME, dbus.UInt32(value, variant_level=1)])


@dbus.service.method(MOCK_IFACE, in_signature='ssv', out_signature='')
def EmitSettingChanged(self, namespace, key, value):
    self.EmitSignal(MAIN_IFACE, 'SettingChanged', 'ssv', [namespace, key, value])
