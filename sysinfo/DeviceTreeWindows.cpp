// SPDX-License-Identifier: Apache-2.0
// Windows' device tree through SetupAPI and CfgMgr32, as any user may read it: no administrator
// rights, nothing changed. What a Windows (or wine) does not answer is said in `unread`, never
// guessed at.
#include "sysinfo/DeviceTree.h"

#include <QSet>

#include <qt_windows.h>

#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <vector>

namespace waypatch {

namespace {

QString FromWide(const wchar_t* text) {
    return QString::fromWCharArray(text);
}

// A text property of the device; empty when it has none.
QString RegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD type = 0;
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &size);
    if (size == 0 || (type != REG_SZ && type != REG_MULTI_SZ))
        return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                           DWORD(buffer.size() * sizeof(wchar_t)), nullptr))
        return {};
    return FromWide(buffer.data());
}

QString RegistryText(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0)
        return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
        return {};
    return FromWide(buffer.data());
}

QString DeviceId(DEVINST instance) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(instance, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    return FromWide(id);
}

class TreeReader {
public:
    DeviceTree tree;

    // Every device of one list: `classGuid` null for all classes.
    void ReadList(const GUID* classGuid, const wchar_t* enumerator, DWORD flags, const QString& what, bool keepAll) {
        HDEVINFO set = SetupDiGetClassDevsW(classGuid, enumerator, nullptr, flags);
        if (set == INVALID_HANDLE_VALUE) {
            tree.unread << QStringLiteral("the list of %1 (Windows error %2)").arg(what).arg(GetLastError());
            listFailed = true;
            return;
        }
        for (DWORD index = 0;; ++index) {
            SP_DEVINFO_DATA device{};
            device.cbSize = sizeof device;
            if (!SetupDiEnumDeviceInfo(set, index, &device)) {
                const DWORD error = GetLastError();
                listFailed = listFailed || error != ERROR_NO_MORE_ITEMS;
                if (error != ERROR_NO_MORE_ITEMS)
                    tree.unread << QStringLiteral("the rest of the list of %1 (Windows error %2)").arg(what).arg(error);
                break;
            }
            const QString id = DeviceId(device.DevInst);
            if (id.isEmpty()) {
                tree.unread << QStringLiteral("the id of a device of %1").arg(what);
                continue;
            }
            quint16 vendor = 0;
            quint16 product = 0;
            const bool adapter =
                IdsOfInstance(id, &vendor, &product) && FamilyOfIds(vendor, product) != AdapterFamily::None;
            if ((!keepAll && !adapter) || m_seen.contains(id.toUpper()))
                continue;
            m_seen.insert(id.toUpper());
            tree.nodes << ReadNode(set, device, id);
        }
        SetupDiDestroyDeviceInfoList(set);
    }

    bool listFailed = false;

private:
    DeviceNode ReadNode(HDEVINFO set, SP_DEVINFO_DATA& device, const QString& id) {
        DeviceNode node;
        node.instanceId = id;
        node.name = RegistryProperty(set, device, SPDRP_FRIENDLYNAME);
        if (node.name.isEmpty())
            node.name = RegistryProperty(set, device, SPDRP_DEVICEDESC);
        node.className = RegistryProperty(set, device, SPDRP_CLASS);

        ULONG status = 0;
        ULONG problem = 0;
        const CONFIGRET state = CM_Get_DevNode_Status(&status, &problem, device.DevInst, 0);
        if (state == CR_SUCCESS)
            node.problem = (status & DN_HAS_PROBLEM) ? int(problem) : 0;
        else
            tree.unread << QStringLiteral("the state of %1 (configuration manager error %2)").arg(id).arg(state);

        DEVINST parent = 0;
        if (CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS)
            node.parentId = DeviceId(parent);

        // The COM name is in the device's key; a device without a driver has no such key.
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key != INVALID_HANDLE_VALUE) {
            node.comName = RegistryText(key, L"PortName");
            if (!node.comName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
                node.comName.clear(); // LPT1, or a modem's own name
            RegCloseKey(key);
        }
        key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
        if (key != INVALID_HANDLE_VALUE) {
            node.driverProvider = RegistryText(key, L"ProviderName");
            node.driverVersion = RegistryText(key, L"DriverVersion");
            node.driverDate = RegistryText(key, L"DriverDate");
            RegCloseKey(key);
        } else if (node.problem != kProblemNoDriver && !node.className.isEmpty()) {
            tree.unread << QStringLiteral("the driver of %1 (Windows error %2)").arg(id).arg(GetLastError());
        }
        return node;
    }

    QSet<QString> m_seen;
};

} // namespace

DeviceTree ReadDeviceTree() {
    TreeReader reader;
    // The USB devices of the known adapters, with a driver or without (those are in no class),
    // then every serial port: FTDI's bus driver makes its ports as devices of their own, and the
    // computer's own ports are there too.
    reader.ReadList(nullptr, L"USB", DIGCF_ALLCLASSES | DIGCF_PRESENT, QStringLiteral("USB devices"), false);
    reader.ReadList(&GUID_DEVCLASS_PORTS, nullptr, DIGCF_PRESENT, QStringLiteral("serial ports"), true);
    reader.tree.listed = !reader.listFailed;
    return reader.tree;
}

quint32 TryOpenComPort(const QString& comName) {
    // Nothing is written to the port: its settings and modem lines stay as the driver has them. A
    // port in use cannot be opened a second time, so a device being upgraded is not disturbed.
    const std::wstring path = (QStringLiteral("\\\\.\\") + comName).toStdWString();
    HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(port);
    return 0;
}

} // namespace waypatch
