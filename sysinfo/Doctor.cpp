// SPDX-License-Identifier: Apache-2.0
#include "sysinfo/Doctor.h"

#include "lang/Language.h"
#include "sysinfo/DeviceTree.h"
#include "sysinfo/DoctorTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

namespace waypatch {

namespace {

// doctor and ports are the command's: their own words are written in English in its catalogue and
// said in its language (sysinfo/DoctorTexts.h).
struct DoctorWords {
    Q_DECLARE_TR_FUNCTIONS(WaypatchCli)
};

QString Words(const char* text) {
    return DoctorWords::tr(text);
}

// The causes they share with a failed run, in the language doctor's own words are in: English, as
// the record has them, while the command's catalogue says its English source (in English, and
// before any language is installed), else the windows' words in the language installed.
Language Shared() {
    static const char probe[] = QT_TRANSLATE_NOOP("WaypatchCli", "ok: %1");
    return lang::Installed() == lang::Language::English || DoctorWords::tr(probe) == QLatin1String(probe)
               ? Language::English
               : Language::Shown;
}

// Generic adapters that brltty's udev rules claimed for braille displays built on them; brltty
// before 6.5 took every one of them from its serial driver when it was plugged in.
constexpr std::array<std::pair<quint16, quint16>, 3> kBrlttyClaims{{
    {0x0403, 0x6001}, // FTDI FT232R
    {0x10c4, 0xea60}, // CP210x
    {0x1a86, 0x7523}, // CH340
}};

bool BrlttyClaims(quint16 vendorId, quint16 productId) {
    return std::find(kBrlttyClaims.begin(), kBrlttyClaims.end(), std::pair{vendorId, productId}) != kBrlttyClaims.end();
}

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString Pids(const QList<ProcessRef>& processes) {
    QStringList pids;
    for (const ProcessRef& p : processes)
        pids << QString::number(p.pid);
    return pids.join(QLatin1Char(' '));
}

// "COM1 /dev/ttyUSB0 FTDI 0403:6001 maker "FTDI" product "FT232R USB UART" serial "A1""
// On Windows the path is the port's own COM name, which stands alone ("COM23", not "COM22 COM23":
// the ports past COM20 are numbered by the list, named by the system).
QString Identity(const PortFacts& port) {
    static const QRegularExpression windowsName(QStringLiteral("^COM\\d+$"));
    QStringList parts;
    if (port.record.path.isEmpty()) {
        parts << QStringLiteral("COM%1").arg(port.com) << DoctorWords::tr("(no port)");
        return parts.join(QLatin1Char(' '));
    }
    if (!windowsName.match(port.record.path).hasMatch())
        parts << QStringLiteral("COM%1").arg(port.com);
    parts << port.record.path;
    if (port.file.exists && port.file.canonicalPath != port.record.path)
        parts << QStringLiteral("(%1)").arg(port.file.canonicalPath);
    if (port.family != AdapterFamily::None)
        parts << FamilyName(port.family);
    if (port.record.usb) {
        parts << UsbIdText(port.record.vendorId, port.record.productId);
        if (!port.record.manufacturer.isEmpty())
            parts << DoctorWords::tr("maker") << Quoted(port.record.manufacturer);
        if (!port.record.product.isEmpty())
            parts << DoctorWords::tr("product") << Quoted(port.record.product);
        if (!port.record.serialNumber.isEmpty())
            parts << DoctorWords::tr("serial") << Quoted(port.record.serialNumber);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

QString StateText(const PortFacts& port) {
    switch (port.state) {
    case PortState::Free:
        return DoctorWords::tr("free");
    case PortState::InUse:
        return DoctorWords::tr("in use by %1").arg(HoldersText(port.holders, Shared()));
    case PortState::NoPermission:
        return port.file.group.isEmpty() ? DoctorWords::tr("no permission")
                                         : DoctorWords::tr("no permission (group %1)").arg(port.file.group);
    case PortState::Missing:
        break;
    }
    return DoctorWords::tr("missing");
}

QString StateKey(PortState state) {
    switch (state) {
    case PortState::Free:
        return QStringLiteral("free");
    case PortState::InUse:
        return QStringLiteral("in-use");
    case PortState::NoPermission:
        return QStringLiteral("no-permission");
    case PortState::Missing:
        break;
    }
    return QStringLiteral("missing");
}

namespace {

QString ModemManagerAction() {
    return DoctorWords::tr("install the udev rule 60-waypatch.rules (the waypatch package does) and plug the "
                           "adapter in again; or, with no mobile-broadband modem in use: "
                           "sudo systemctl disable --now ModemManager");
}

QString BrlttyAction() {
    return DoctorWords::tr("if no braille display is used here: sudo apt-get remove brltty, then unplug the "
                           "adapter and plug it in again");
}

Finding PortFinding(const PortFacts& port) {
    const QString identity = Identity(port);
    switch (port.state) {
    case PortState::Free:
        return {Severity::Ok, DoctorWords::tr("%1: free").arg(identity), DoctorWords::tr("nothing")};
    case PortState::NoPermission: {
        QString what = DoctorWords::tr("%1: no permission to open it").arg(identity);
        if (!port.file.group.isEmpty())
            what += DoctorWords::tr("; the device belongs to group %1").arg(port.file.group);
        return {Severity::Problem, what, PermissionFix(port.file, Shared())};
    }
    case PortState::InUse: {
        const QString what = DoctorWords::tr("%1: in use by %2").arg(identity, HoldersText(port.holders, Shared()));
        const bool modemManager = std::all_of(port.holders.begin(), port.holders.end(), [](const ProcessRef& p) {
            return p.name == QLatin1String("ModemManager");
        });
        if (modemManager)
            return {Severity::Problem, what,
                    DoctorWords::tr("ModemManager is probing it: try again in half a minute; to keep it away, %1")
                        .arg(ModemManagerAction())};
        return {Severity::Problem, what,
                DoctorWords::tr("close the program that has it open, or end it: kill %1").arg(Pids(port.holders))};
    }
    case PortState::Missing:
        break;
    }
    return {Severity::Warning, DoctorWords::tr("%1: the device does not exist").arg(identity),
            DoctorWords::tr("plug the adapter in, or correct WAYPATCH_PORTS")};
}

// --- Windows: the port list merged with the device tree -----------------------------------------------

// Device Manager's heading for a class of devices.
QString Category(const QString& className) {
    if (className.isEmpty())
        return DoctorWords::tr("Other devices");
    if (className.compare(QLatin1String("Ports"), Qt::CaseInsensitive) == 0)
        return DoctorWords::tr("Ports (COM & LPT)");
    if (className.compare(QLatin1String("USB"), Qt::CaseInsensitive) == 0)
        return DoctorWords::tr("Universal Serial Bus controllers");
    return className;
}

// " (Device Manager: "USB Serial Port (COM3)" under Ports (COM & LPT), driver FTDI 2.12.36.4 of 3-31-2023)"
QString DeviceManagerText(const DeviceTree& tree, const PortFacts& port) {
    const DeviceNode* node = PortNode(tree, port.record.path);
    if (!node)
        return {};
    QStringList parts{
        DoctorWords::tr("Device Manager: %1 under %2").arg(Quoted(node->name), Category(node->className))};
    if (IsBuiltInPort(*node))
        parts << DoctorWords::tr("the computer's own port");
    if (node->problem != 0)
        parts << DoctorWords::tr("code %1").arg(node->problem);
    if (!node->driverProvider.isEmpty() || !node->driverVersion.isEmpty()) {
        QString driver = DoctorWords::tr("driver %1 %2").arg(node->driverProvider, node->driverVersion).simplified();
        if (!node->driverDate.isEmpty())
            driver = DoctorWords::tr("%1 of %2").arg(driver, node->driverDate);
        parts << driver;
    }
    return DoctorWords::tr(" (%1)").arg(parts.join(DoctorWords::tr(", ")));
}

// Not found is a port that is not there; any other error one that is there and will not open.
bool OpenFailedOtherwise(const PortFacts& port) {
    return port.openError != 0 && port.state == PortState::Missing && port.file.exists;
}

QString WindowsStateText(const PortFacts& port) {
    if (OpenFailedOtherwise(port))
        return DoctorWords::tr("cannot be opened (Windows error %1)").arg(port.openError);
    if (port.state == PortState::InUse)
        return DoctorWords::tr("in use by another program (opening it gives ERROR_ACCESS_DENIED)");
    return StateText(port);
}

bool ServedByBrokenAdapter(const QList<UsbSerialAdapter>& adapters, const PortFacts& port) {
    return std::any_of(adapters.begin(), adapters.end(), [&](const UsbSerialAdapter& a) {
        return !a.Working() && a.node.comName.compare(port.record.path, Qt::CaseInsensitive) == 0;
    });
}

QStringList WindowsPortsText(const SystemFacts& facts) {
    const DeviceTree& tree = *facts.deviceTree;
    QStringList lines;
    for (const PortFacts& port : facts.ports) {
        if (port.record.path.isEmpty()) {
            lines << Identity(port);
            continue;
        }
        lines << DoctorWords::tr("%1: %2").arg(Identity(port) + DeviceManagerText(tree, port), WindowsStateText(port));
    }
    const QList<UsbSerialAdapter> adapters = UsbSerialAdapters(tree);
    for (const UsbSerialAdapter& adapter : adapters)
        if (!adapter.Working())
            lines << AdapterCause(adapter, Shared());
    const QString unread = tree.unread.join(DoctorWords::tr("; "));
    if (!tree.listed)
        lines << Words(doctortexts::kTreeUnread).arg(unread);
    else if (!tree.unread.isEmpty())
        lines << Words(doctortexts::kTreePartlyUnread).arg(unread);
    else if (adapters.isEmpty())
        lines << Words(doctortexts::kNoAdapterListed);
    return lines;
}

QList<Finding> WindowsDiagnose(const SystemFacts& facts) {
    const DeviceTree& tree = *facts.deviceTree;
    const QList<UsbSerialAdapter> adapters = UsbSerialAdapters(tree);
    QList<Finding> findings;
    QStringList present;
    bool allBuiltIn = true;
    for (const PortFacts& port : facts.ports) {
        if (port.record.path.isEmpty())
            continue;
        const QString identity = Identity(port) + DeviceManagerText(tree, port);
        if (port.file.exists) {
            present << port.record.path;
            const DeviceNode* node = PortNode(tree, port.record.path);
            allBuiltIn = allBuiltIn && node && IsBuiltInPort(*node);
        }
        if (OpenFailedOtherwise(port))
            findings << Finding{Severity::Problem,
                                Words(doctortexts::kCannotOpenWindows).arg(identity, QString::number(port.openError)),
                                Words(doctortexts::kReplugOrRestart)};
        else if (port.state == PortState::InUse)
            findings << Finding{Severity::Problem, Words(doctortexts::kInUseWindows).arg(identity),
                                Words(doctortexts::kCloseHolder)};
        else if (port.state == PortState::Free)
            findings << Finding{Severity::Ok, DoctorWords::tr("%1: free").arg(identity), DoctorWords::tr("nothing")};
        else if (!ServedByBrokenAdapter(adapters, port)) // said below, with the adapter
            findings << PortFinding(port);
    }
    if (present.isEmpty())
        findings << Finding{Severity::Problem, DoctorWords::tr("no serial port found"),
                            Words(doctortexts::kPlugCableIn)};
    for (const UsbSerialAdapter& adapter : adapters) {
        if (adapter.Working())
            continue;
        // In English as Device Manager words it, with where its driver comes from; in Chinese
        // the windows' sentence, which says what to do itself.
        if (Shared() == Language::English)
            findings << Finding{Severity::Problem, AdapterStateText(adapter), AdapterAction(adapter)};
        else
            findings << Finding{Severity::Problem, AdapterCause(adapter, Shared()),
                                DoctorWords::tr("what the line above says")};
    }
    if (tree.listed && adapters.isEmpty() && !present.isEmpty()) {
        if (allBuiltIn)
            findings << Finding{Severity::Warning,
                                Words(doctortexts::kOnlyBuiltInFinding).arg(present.join(DoctorWords::tr(", "))),
                                Words(doctortexts::kPlugInIfOnCable)};
        else
            findings << Finding{Severity::Note, Words(doctortexts::kNoAdapterListed),
                                Words(doctortexts::kNothingIfOnPort)};
    }
    const QString unread = tree.unread.join(DoctorWords::tr("; "));
    if (!tree.listed)
        findings << Finding{Severity::Note, Words(doctortexts::kTreeUnread).arg(unread),
                            Words(doctortexts::kLookInDeviceManager)};
    else if (!tree.unread.isEmpty())
        findings << Finding{Severity::Note, Words(doctortexts::kTreePartlyUnread).arg(unread),
                            Words(doctortexts::kLookInDeviceManager)};
    return findings;
}

} // namespace

QStringList PortsText(const SystemFacts& facts) {
    if (facts.deviceTree)
        return WindowsPortsText(facts);
    QStringList lines;
    for (const PortFacts& port : facts.ports) {
        QString line = Identity(port);
        if (port.record.path.isEmpty()) {
            lines << line;
            continue;
        }
        line = DoctorWords::tr("%1: %2").arg(line, StateText(port));
        if (port.state == PortState::NoPermission)
            line = DoctorWords::tr("%1: %2").arg(line, PermissionFix(port.file, Shared()));
        lines << line;
    }
    return lines;
}

QList<Finding> Diagnose(const SystemFacts& facts) {
    if (facts.deviceTree)
        return WindowsDiagnose(facts);
    QList<Finding> findings;
    QList<const PortFacts*> present;
    for (const PortFacts& port : facts.ports) {
        if (port.record.path.isEmpty())
            continue;
        findings << PortFinding(port);
        if (port.file.exists)
            present << &port;
    }
    if (present.isEmpty())
        findings << Finding{Severity::Problem, DoctorWords::tr("no serial port found"),
                            DoctorWords::tr("plug the adapter in; if no port appears, sudo dmesg | tail shows "
                                            "what the kernel made of it")};

    if (!facts.modemManager.isEmpty()) {
        const QString who = DoctorWords::tr("ModemManager (%1)").arg(HoldersText(facts.modemManager, Shared()));
        QStringList exposed;
        int usbTtys = 0;
        for (const PortFacts* port : present) {
            if (!port->IsUsbTty())
                continue;
            usbTtys += 1;
            if (port->mmIgnored != true)
                exposed << QStringLiteral("COM%1").arg(port->com);
        }
        if (!exposed.isEmpty())
            findings << Finding{Severity::Warning,
                                (exposed.size() == 1
                                     ? DoctorWords::tr("%1 is running; it opens newly plugged ttyUSB/ttyACM ports and "
                                                       "sends them modem commands, and %2 is not marked for it to "
                                                       "leave alone (ID_MM_DEVICE_IGNORE)")
                                     : DoctorWords::tr("%1 is running; it opens newly plugged ttyUSB/ttyACM ports and "
                                                       "sends them modem commands, and %2 are not marked for it to "
                                                       "leave alone (ID_MM_DEVICE_IGNORE)"))
                                    .arg(who, exposed.join(DoctorWords::tr(", "))),
                                ModemManagerAction()};
        else
            findings << Finding{
                Severity::Ok,
                usbTtys ? DoctorWords::tr("%1 is running and leaves the USB ports here alone").arg(who)
                        : DoctorWords::tr("%1 is running; no USB port is plugged in for it to probe").arg(who),
                DoctorWords::tr("nothing")};
    }

    if (!facts.brltty.isEmpty()) {
        const QString who = DoctorWords::tr("brltty (%1)").arg(HoldersText(facts.brltty, Shared()));
        QStringList atRisk;
        for (const PortFacts* port : present)
            if (port->record.usb && BrlttyClaims(port->record.vendorId, port->record.productId))
                atRisk << QStringLiteral("COM%1 (%2)")
                              .arg(port->com)
                              .arg(UsbIdText(port->record.vendorId, port->record.productId));
        if (!atRisk.isEmpty())
            findings << Finding{Severity::Warning,
                                DoctorWords::tr("%1 is running; brltty before 6.5 takes %2 from its serial "
                                                "driver when plugged in, and the port disappears")
                                    .arg(who, atRisk.join(DoctorWords::tr(", "))),
                                BrlttyAction()};
        else
            findings << Finding{Severity::Ok,
                                DoctorWords::tr("%1 is running; none of the adapters here is one it claims").arg(who),
                                DoctorWords::tr("nothing")};
    }

    for (const PortlessAdapter& adapter : facts.portlessAdapters) {
        QString device = DoctorWords::tr("USB device %1, %2 adapter %3")
                             .arg(adapter.usbName, FamilyName(FamilyOfIds(adapter.vendorId, adapter.productId)),
                                  UsbIdText(adapter.vendorId, adapter.productId));
        if (!adapter.product.isEmpty())
            device = DoctorWords::tr("%1 product %2").arg(device, Quoted(adapter.product));
        const QString what = DoctorWords::tr("%1, has no serial port").arg(device);
        if (!facts.brltty.isEmpty())
            findings << Finding{Severity::Problem,
                                DoctorWords::tr("%1: brltty (%2) is running and takes such adapters from "
                                                "their driver")
                                    .arg(what, HoldersText(facts.brltty, Shared())),
                                BrlttyAction()};
        else
            findings << Finding{Severity::Problem, DoctorWords::tr("%1: no driver has taken it").arg(what),
                                DoctorWords::tr("unplug it and plug it in again; if no port appears, sudo dmesg | "
                                                "tail shows the kernel's reason")};
    }

    if (facts.hiddenProcesses > 0)
        findings << Finding{Severity::Note,
                            DoctorWords::tr("the open files of %1 processes of other users could not be looked at: "
                                            "a port one of them holds shows as free here")
                                .arg(facts.hiddenProcesses),
                            DoctorWords::tr("to see every process: sudo waypatch-cli doctor")};
    return findings;
}

int DoctorExitCode(const SystemFacts& facts, const QList<Finding>& findings) {
    bool anyPort = false;
    for (const PortFacts& port : facts.ports)
        anyPort = anyPort || port.file.exists;
    int problems = 0;
    for (const Finding& f : findings)
        problems += f.severity == Severity::Problem ? 1 : 0;
    if (!anyPort)
        problems -= 1; // "no serial port found" has its own status
    if (problems > 0)
        return kDoctorBlocked;
    return anyPort ? kDoctorClear : kDoctorNoPort;
}

QStringList DoctorText(const QList<Finding>& findings, int exitCode) {
    QStringList lines;
    int problems = 0;
    int warnings = 0;
    for (const Finding& f : findings) {
        static const char* const kLabels[] = {
            QT_TRANSLATE_NOOP("WaypatchCli", "ok: %1"),
            QT_TRANSLATE_NOOP("WaypatchCli", "note: %1"),
            QT_TRANSLATE_NOOP("WaypatchCli", "warning: %1"),
            QT_TRANSLATE_NOOP("WaypatchCli", "problem: %1"),
        };
        lines << Words(kLabels[int(f.severity)]).arg(f.what);
        lines << DoctorWords::tr("  do: %1").arg(f.action);
        problems += f.severity == Severity::Problem ? 1 : 0;
        warnings += f.severity == Severity::Warning ? 1 : 0;
    }
    const QString counts = DoctorWords::tr("%1 problem(s), %2 warning(s)").arg(problems).arg(warnings);
    switch (exitCode) {
    case kDoctorClear:
        lines << DoctorWords::tr("doctor: nothing blocks an upgrade (%1)").arg(counts);
        break;
    case kDoctorNoPort:
        lines << DoctorWords::tr("doctor: no serial port to upgrade through (%1)").arg(counts);
        break;
    default:
        lines << DoctorWords::tr("doctor: an upgrade is blocked (%1)").arg(counts);
        break;
    }
    return lines;
}

} // namespace waypatch
