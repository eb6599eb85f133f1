// SPDX-License-Identifier: Apache-2.0
#include "sysinfo/DeviceTree.h"

#include "sysinfo/CauseTexts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace waypatch {

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Returns 0 for text that is empty, not hexadecimal or above 0xffff, so a failed parse and a true
// zero look the same to the caller: "1A86" gives 0x1a86, "12345" gives 0.
quint16 Hex(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok && value <= 0xffff ? quint16(value) : 0;
}

// The Windows errors of opening a port that the diagnosis tells apart.
constexpr quint32 kErrorFileNotFound = 2;
constexpr quint32 kErrorPathNotFound = 3;
constexpr quint32 kErrorAccessDenied = 5;

} // namespace

// A problem code decides before the COM name is looked at: a node with code 28 and no COM name is
// NoDriver, not NoPort. NoPort is left for a node that reports code 0 and yet has no COM name.
AdapterProblem UsbSerialAdapter::Problem() const {
    switch (node.problem) {
    case 0:
        return node.comName.isEmpty() ? AdapterProblem::NoPort : AdapterProblem::None;
    case kProblemNoDriver:
        return AdapterProblem::NoDriver;
    case kProblemCannotStart:
        return AdapterProblem::CannotStart;
    case kProblemDisabled:
        return AdapterProblem::Disabled;
    // Both codes give one result, so texts that must tell 48 from 52 take the number from
    // node.problem.
    case kProblemDriverBlocked:
    case kProblemUnsigned:
        return AdapterProblem::DriverBlocked;
    default:
        return AdapterProblem::Other;
    }
}

// The pattern is not tied to the start of the id, so one expression serves ids from different
// buses; '&' or '+' may separate the two parts. "FTDIBUS\VID_0403+PID_6001+A10K1234A\0000" gives
// 0x0403 and 0x6001. The outputs are written only on a match; on false they keep what the caller
// had in them.
bool IdsOfInstance(const QString& instanceId, quint16* vendorId, quint16* productId) {
    // USB\VID_1A86&PID_7523\…, USB\VID_10C4&PID_EA70&MI_01\…, FTDIBUS\VID_0403+PID_6001+A10K1234A\0000
    static const QRegularExpression ids(QStringLiteral("VID_([0-9A-F]{4})[&+]PID_([0-9A-F]{4})"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = ids.match(instanceId);
    if (!m.hasMatch())
        return false;
    *vendorId = Hex(m.captured(1));
    *productId = Hex(m.captured(2));
    return true;
}

// Works in two passes, because a parent may stand before or after its children in the list: first
// collect each node with known ids, then drop those that another candidate names as its parent.
// For an FTDI cable, the USB node and the FTDIBUS port below it are both candidates, and only the
// port is kept. A device without a driver has no such child, so it stays and can be reported.
QList<UsbSerialAdapter> UsbSerialAdapters(const DeviceTree& tree) {
    QList<UsbSerialAdapter> candidates;
    for (const DeviceNode& node : tree.nodes) {
        UsbSerialAdapter adapter;
        adapter.node = node;
        if (!IdsOfInstance(node.instanceId, &adapter.vendorId, &adapter.productId))
            continue;
        adapter.family = FamilyOfIds(adapter.vendorId, adapter.productId);
        if (adapter.family != AdapterFamily::None)
            candidates << adapter;
    }
    // Ids are compared in upper case, since the two spellings of one id may differ in case. Only
    // the parents of candidates go in, so a hub or an unrelated device never hides an adapter. An
    // empty parentId does no harm: a candidate's own id is never empty.
    QSet<QString> parents;
    for (const UsbSerialAdapter& a : candidates)
        parents.insert(a.node.parentId.toUpper());
    QList<UsbSerialAdapter> adapters;
    for (const UsbSerialAdapter& a : candidates)
        if (!parents.contains(a.node.instanceId.toUpper()))
            adapters << a;
    return adapters;
}

// The result points into tree.nodes, so it is valid only while that tree lives and its list is
// unchanged. If two nodes carry the same name, the first one wins.
const DeviceNode* PortNode(const DeviceTree& tree, const QString& comName) {
    // Nodes without a port have an empty comName, so an empty search would otherwise match the
    // first of them.
    if (comName.isEmpty())
        return nullptr;
    for (const DeviceNode& node : tree.nodes)
        if (node.comName.compare(comName, Qt::CaseInsensitive) == 0)
            return &node;
    return nullptr;
}

bool IsBuiltInPort(const DeviceNode& node) {
    // The 16550 of a motherboard: ACPI\PNP0501\1, or *PNP0501 on an older BIOS.
    return node.instanceId.startsWith(QLatin1String("ACPI\\"), Qt::CaseInsensitive) ||
           node.instanceId.contains(QLatin1String("PNP0501"), Qt::CaseInsensitive);
}

DeviceTree LoadDeviceTree(const QString& path) {
    DeviceTree tree;
    // Set before anything can fail: a fixture that cannot be read still returns a tree marked as
    // one, and GatherWindowsFacts then opens no real port. `listed` stays false on those early
    // returns.
    tree.fixture = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tree.unread << QStringLiteral("the fixture %1 (%2)").arg(path, file.errorString());
        return tree;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        tree.unread << QStringLiteral("the fixture %1 (%2)").arg(path, error.errorString());
        return tree;
    }
    const QJsonObject root = document.object();
    // A fixture that leaves "listed" out counts as a complete list; it must say false to stand for
    // a list that could not be read.
    tree.listed = root.value(QStringLiteral("listed")).toBool(true);
    // Missing keys are not errors: text becomes empty and "problem" becomes 0, so a device given
    // with only an id and a name reads as one without a problem code and without a port.
    for (const QJsonValue& value : root.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject o = value.toObject();
        DeviceNode node;
        node.instanceId = o.value(QStringLiteral("id")).toString();
        node.parentId = o.value(QStringLiteral("parent")).toString();
        node.name = o.value(QStringLiteral("name")).toString();
        node.className = o.value(QStringLiteral("class")).toString();
        node.comName = o.value(QStringLiteral("com")).toString();
        node.problem = o.value(QStringLiteral("problem")).toInt();
        node.driverProvider = o.value(QStringLiteral("provider")).toString();
        node.driverVersion = o.value(QStringLiteral("version")).toString();
        node.driverDate = o.value(QStringLiteral("date")).toString();
        tree.nodes << node;
    }
    for (const QJsonValue& value : root.value(QStringLiteral("ports")).toArray()) {
        const QJsonObject o = value.toObject();
        PortRecord record;
        record.path = o.value(QStringLiteral("name")).toString();
        // The presence of "vid" makes the port a USB one, whatever its value; ids that do not
        // parse become 0.
        record.usb = o.contains(QStringLiteral("vid"));
        record.vendorId = Hex(o.value(QStringLiteral("vid")).toString());
        record.productId = Hex(o.value(QStringLiteral("pid")).toString());
        record.manufacturer = o.value(QStringLiteral("manufacturer")).toString();
        record.product = o.value(QStringLiteral("description")).toString();
        record.serialNumber = o.value(QStringLiteral("serial")).toString();
        tree.ports << record;
        // The key is in upper case to match the lookup in GatherWindowsFacts. A port without
        // "open_error" gets no entry, and the lookup then yields 0, which counts as opened without
        // error.
        if (o.contains(QStringLiteral("open_error")))
            tree.openErrors.insert(record.path.toUpper(), quint32(o.value(QStringLiteral("open_error")).toInt()));
    }
    for (const QJsonValue& value : root.value(QStringLiteral("unread")).toArray())
        tree.unread << value.toString();
    return tree;
}

#ifndef Q_OS_WIN
DeviceTree ReadDeviceTree() {
    return {};
}

quint32 TryOpenComPort(const QString&) {
    return 0;
}
#endif

// The fixture comes first on every system and is loaded anew at each call, outside the cache
// below. A variable set to an empty value counts as not set.
std::optional<DeviceTree> SystemDeviceTree() {
    if (const QString fixture = qEnvironmentVariable(kDeviceTreeVariable); !fixture.isEmpty())
        return LoadDeviceTree(fixture);
#ifdef Q_OS_WIN
    // A tile of the station window asks again each time it is drawn.
    static QMutex mutex;
    static QElapsedTimer age;
    static DeviceTree last;
    // The lock is held during the read as well, so callers arriving together wait for one read
    // instead of each starting their own. The copy to return is made before the lock is released.
    const QMutexLocker lock(&mutex);
    // The timer is invalid until the first read. After a read, a call 400 ms later gets the stored
    // tree and one 1500 ms later reads again; the timer starts once the read is done, so a slow
    // read does not use up the interval.
    if (!age.isValid() || age.elapsed() > 1000) {
        last = ReadDeviceTree();
        age.start();
    }
    return last;
#else
    return std::nullopt;
#endif
}

SystemFacts GatherWindowsFacts(const QList<PortRecord>& records, const DeviceTree& tree) {
    SystemFacts facts;
    // The facts hold their own copy of the tree, so they may outlive the argument.
    facts.deviceTree = std::make_shared<const DeviceTree>(tree);
    const QList<UsbSerialAdapter> adapters = UsbSerialAdapters(tree);
    for (int i = 0; i < records.size(); ++i) {
        PortFacts port;
        // The position in the list counted from 1, not the number in the name: a first record
        // named "COM7" gets 1, and its name stays in record.path.
        port.com = i + 1;
        port.record = records[i];
        port.file.canonicalPath = port.record.path;
        // The family is sought in order: the record's own ids, then the adapter in the tree with
        // the same COM name, which also helps a record that carries no ids.
        if (port.record.usb)
            port.family = FamilyOfIds(port.record.vendorId, port.record.productId);
        for (const UsbSerialAdapter& a : adapters)
            if (port.family == AdapterFamily::None && !port.record.path.isEmpty() &&
                a.node.comName.compare(port.record.path, Qt::CaseInsensitive) == 0)
                port.family = a.family;
        // Must follow the search in the tree, which runs only while the family is None; set
        // earlier, OtherUsb would keep a known adapter from being recognised.
        if (port.family == AdapterFamily::None && port.record.usb)
            port.family = AdapterFamily::OtherUsb;
        if (!port.record.path.isEmpty()) {
            // Windows tells whether a port is held only to the one who tries to open it.
            port.openError =
                tree.fixture ? tree.openErrors.value(port.record.path.toUpper()) : TryOpenComPort(port.record.path);
            // Errors other than 2 and 3 mean that the port is there but did not open. Error 5
            // gives exists and InUse; some other error, such as 31, gives exists, leaves the state
            // at its default and is told only by openError.
            port.file.exists = port.openError != kErrorFileNotFound && port.openError != kErrorPathNotFound;
            if (port.openError == 0)
                port.state = PortState::Free;
            else if (port.openError == kErrorAccessDenied)
                port.state = PortState::InUse;
        }
        facts.ports << port;
    }
    return facts;
}

QString DriverSource(AdapterFamily family) {
    // As the user's guide (连接设备) says where to get each one.
    switch (family) {
    case AdapterFamily::Ftdi:
        return QStringLiteral("www.ftdichip.com (VCP Drivers)");
    case AdapterFamily::Ch34x:
        return QStringLiteral("www.wch.cn (CH341SER)");
    case AdapterFamily::Cp210x:
        return QStringLiteral("www.silabs.com (CP210x USB to UART Bridge VCP Drivers)");
    case AdapterFamily::Pl2303:
        return QStringLiteral("www.prolific.com.tw");
    case AdapterFamily::OtherUsb:
    case AdapterFamily::None:
        break;
    }
    return QStringLiteral("the maker of its chip");
}

QString AdapterShown(const UsbSerialAdapter& adapter) {
    const QString ids = FamilyName(adapter.family) + QLatin1Char(' ') + UsbIdText(adapter.vendorId, adapter.productId);
    if (adapter.node.name.isEmpty())
        return QStringLiteral("a %1 adapter").arg(ids);
    // Both values go in with one arg() call, so a "%2" inside a device's name is left as it is and
    // not replaced by the ids.
    return QStringLiteral("\"%1\" (%2)").arg(adapter.node.name, ids);
}

QString AdapterStateText(const UsbSerialAdapter& adapter) {
    const QString shown = AdapterShown(adapter);
    switch (adapter.Problem()) {
    case AdapterProblem::None:
        return {};
    case AdapterProblem::NoDriver:
        return Text(causes::kEnAdapterNoDriver).arg(shown);
    case AdapterProblem::CannotStart:
        return Text(causes::kEnAdapterCannotStart).arg(shown);
    case AdapterProblem::Disabled:
        return Text(causes::kEnAdapterDisabled).arg(shown);
    case AdapterProblem::DriverBlocked:
        return Text(causes::kEnAdapterBlocked).arg(shown, QString::number(adapter.node.problem));
    case AdapterProblem::Other:
        return Text(causes::kEnAdapterProblem).arg(shown, QString::number(adapter.node.problem));
    case AdapterProblem::NoPort:
        break;
    }
    return Text(causes::kEnAdapterNoPort).arg(shown);
}

QString AdapterAction(const UsbSerialAdapter& adapter) {
    const QString chip = FamilyName(adapter.family);
    const QString source = DriverSource(adapter.family);
    switch (adapter.Problem()) {
    case AdapterProblem::None:
        return {};
    case AdapterProblem::NoDriver:
        return Text(causes::kEnInstallDriver).arg(chip, source);
    case AdapterProblem::CannotStart:
        // Known by its ids, whatever name the driver gave it ("… PHASED OUT …"): Prolific's newer
        // drivers refuse the old and the imitation chips behind these ids with code 10.
        if (adapter.family == AdapterFamily::Pl2303)
            return Text(causes::kEnPl2303Driver);
        return Text(causes::kEnReplugOrReinstall).arg(chip, source);
    case AdapterProblem::Disabled:
        return Text(causes::kEnEnable);
    case AdapterProblem::DriverBlocked:
        return Text(causes::kEnNewDriver).arg(chip, source);
    case AdapterProblem::Other:
    case AdapterProblem::NoPort:
        break;
    }
    // Other and NoPort share the general advice with an adapter that cannot start and is not a
    // Prolific one.
    return Text(causes::kEnReplugOrReinstall).arg(chip, source);
}

QString AdapterCause(const UsbSerialAdapter& adapter, Language language) {
    // Needed before the English branch: for a working adapter both parts are empty, and joining
    // them would return a lone ": ".
    if (adapter.Working())
        return {};
    if (language == Language::English)
        return AdapterStateText(adapter) + QStringLiteral(": ") + AdapterAction(adapter);
    // A nameless adapter is called by its chip family, so the sentence still has a subject; name
    // and chip are then the same text.
    const QString name = adapter.node.name.isEmpty() ? FamilyName(adapter.family) : adapter.node.name;
    const QString chip = FamilyName(adapter.family);
    switch (adapter.Problem()) {
    case AdapterProblem::None:
        return {};
    case AdapterProblem::NoDriver:
        return Text(causes::kAdapterNoDriver).arg(name, chip);
    case AdapterProblem::CannotStart:
        return adapter.family == AdapterFamily::Pl2303 ? Text(causes::kAdapterPl2303).arg(name)
                                                       : Text(causes::kAdapterCannotStart).arg(name, chip);
    case AdapterProblem::Disabled:
        return Text(causes::kAdapterDisabled).arg(name);
    case AdapterProblem::DriverBlocked:
        return Text(causes::kAdapterBlocked).arg(name, QString::number(adapter.node.problem), chip);
    case AdapterProblem::Other:
        return Text(causes::kAdapterProblem).arg(name, QString::number(adapter.node.problem), chip);
    case AdapterProblem::NoPort:
        break;
    }
    return Text(causes::kAdapterNoPort).arg(name, chip);
}

} // namespace waypatch
