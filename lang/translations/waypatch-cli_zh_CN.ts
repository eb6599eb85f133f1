<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>WaypatchCli</name>
    <message>
        <source>interrupted by %1: %2</source>
        <translation>被 %1 中断：%2</translation>
    </message>
    <message>
        <source>station: the record %1 cannot be written (%2): no new device is started until it can be; the results wait in memory</source>
        <translation>station：记录文件 %1 无法写入（%2）：在它能写入之前不会开始新的设备；结果暂存在内存中</translation>
    </message>
    <message>
        <source>station: the package has nothing to send</source>
        <translation>station：升级文件中没有要发送的数据</translation>
    </message>
    <message>
        <source>waypatch-cli: cannot use %1: %2</source>
        <translation>waypatch-cli：无法使用 %1：%2</translation>
    </message>
    <message>
        <source>waypatch-cli: cannot use %1</source>
        <translation>waypatch-cli：无法使用 %1</translation>
    </message>
    <message>
        <source>station: there is no serial port (see waypatch-cli ports, or give one with -p)</source>
        <translation>station：没有串口（见 waypatch-cli ports，或用 -p 给出一个）</translation>
    </message>
    <message>
        <source>station: not in the record: %1</source>
        <translation>station：没有记入记录：%1</translation>
    </message>
    <message>
        <source>at most %1 ports may be given</source>
        <translation>最多只能给出 %1 个串口</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 后面缺少参数</translation>
    </message>
    <message>
        <source>%1 needs a port, COMn or a device path</source>
        <translation>%1 后面需要一个串口：COMn 或设备路径</translation>
    </message>
    <message>
        <source>--lang takes zh_CN, zh_TW or en, not %1</source>
        <translation>--lang 只能是 zh_CN、zh_TW 或 en，不能是 %1</translation>
    </message>
    <message>
        <source>--record needs a file</source>
        <translation>--record 后面需要一个文件</translation>
    </message>
    <message>
        <source>%1 needs a day as YYYY-MM-DD, not %2</source>
        <translation>%1 后面需要 YYYY-MM-DD 格式的日期，而不是 %2</translation>
    </message>
    <message>
        <source>--csv needs a file</source>
        <translation>--csv 后面需要一个文件</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>无法识别的选项：%1</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>无法识别的命令：%1</translation>
    </message>
    <message>
        <source>%1 does not take %2</source>
        <translation>%1 不接受 %2</translation>
    </message>
    <message>
        <source>report needs record files or folders</source>
        <translation>report 需要记录文件或文件夹</translation>
    </message>
    <message>
        <source>--from %1 is after --to %2</source>
        <translation>--from %1 晚于 --to %2</translation>
    </message>
    <message>
        <source>%1 takes no file: %2</source>
        <translation>%1 不接受文件：%2</translation>
    </message>
    <message>
        <source>%1 takes one package file</source>
        <translation>%1 需要一个升级文件</translation>
    </message>
    <message>
        <source>looking for the device</source>
        <translation>正在寻找设备</translation>
    </message>
    <message>
        <source>device found, version %1</source>
        <translation>找到设备，版本 %1</translation>
    </message>
    <message>
        <source>taken off; waiting for the next device</source>
        <translation>已拔下；等待下一台设备</translation>
    </message>
    <message>
        <source>station: the record %1 is written again</source>
        <translation>station：记录文件 %1 又能写入了</translation>
    </message>
    <message>
        <source>station: %1 upgraded, %2 up to date, %3 failed, %4 interrupted</source>
        <translation>station：成功 %1，已是最新 %2，失败 %3，中断 %4</translation>
    </message>
    <message>
        <source>; no device on %1 port</source>
        <translation>；%1 个串口上没有设备</translation>
    </message>
    <message>
        <source>; no device on %1 ports</source>
        <translation>；%1 个串口上没有设备</translation>
    </message>
    <message>
        <source>waiting for a device</source>
        <translation>等待设备</translation>
    </message>
    <message>
        <source>up to date (%1)</source>
        <translation>已是最新版本（%1）</translation>
    </message>
    <message>
        <source>no device</source>
        <translation>没有设备</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>失败：%1</translation>
    </message>
    <message>
        <source>; take it off for the next</source>
        <translation>；请拔下，换下一台</translation>
    </message>
    <message>
        <source>station: watching %1 (Ctrl-C to stop)</source>
        <translation>station：正在监视 %1（按 Ctrl-C 停止）</translation>
    </message>
    <message>
        <source>station: watching the serial ports (Ctrl-C to stop)</source>
        <translation>station：正在监视串口（按 Ctrl-C 停止）</translation>
    </message>
    <message>
        <source>device on %1, version %2 (package %3)</source>
        <translation>设备在 %1 上，版本 %2（升级文件 %3）</translation>
    </message>
    <message>
        <source>%1 sent in %2 s</source>
        <translation>已发送 %1，用时 %2 秒</translation>
    </message>
    <message>
        <source>waypatch-cli: %1
Try &apos;waypatch-cli --help&apos;.</source>
        <translation>waypatch-cli：%1
请运行 &apos;waypatch-cli --help&apos; 查看用法。</translation>
    </message>
    <message>
        <source>%1: none (offset 0x%2, length %3)</source>
        <translation>%1：无（偏移 0x%2，长度 %3）</translation>
    </message>
    <message>
        <source>%1: offset %2 (0x%3), length %4 bytes, %5 blocks of %6 bytes</source>
        <translation>%1：偏移 %2（0x%3），长度 %4 字节，%5 块，每块 %6 字节</translation>
    </message>
    <message>
        <source>cause: %1</source>
        <translation>原因：%1</translation>
    </message>
    <message>
        <source>package: %1</source>
        <translation>升级文件：%1</translation>
    </message>
    <message>
        <source>version: %1 (%2)</source>
        <translation>版本：%1（%2）</translation>
    </message>
    <message>
        <source>program data</source>
        <translation>程序数据</translation>
    </message>
    <message>
        <source>GPS data</source>
        <translation>GPS数据</translation>
    </message>
    <message>
        <source>total: %1 bytes</source>
        <translation>总长：%1 字节</translation>
    </message>
    <message>
        <source>nothing to send</source>
        <translation>没有要发送的数据</translation>
    </message>
    <message>
        <source>signature: refused</source>
        <translation>签名：拒绝</translation>
    </message>
    <message>
        <source>signature: %1, %2</source>
        <translation>签名：%1，%2</translation>
    </message>
    <message>
        <source>trusted comment: %1</source>
        <translation>可信注释：%1</translation>
    </message>
    <message>
        <source>key fingerprint: %1</source>
        <translation>密钥指纹：%1</translation>
    </message>
    <message>
        <source>waypatch-cli: %1</source>
        <translation>waypatch-cli：%1</translation>
    </message>
    <message>
        <source>device</source>
        <translation>台设备</translation>
    </message>
    <message>
        <source>devices</source>
        <translation>台设备</translation>
    </message>
    <message>
        <source>  package %1 %2: %3</source>
        <translation>  升级文件 %1 %2：%3</translation>
    </message>
    <message>
        <source>(version unknown)</source>
        <translation>（版本未知）</translation>
    </message>
    <message>
        <source>(no package)</source>
        <translation>（无升级文件）</translation>
    </message>
    <message>
        <source>  PC %1, operator %2: %3</source>
        <translation>  电脑 %1，操作员 %2：%3</translation>
    </message>
    <message>
        <source>(not recorded)</source>
        <translation>（未记录）</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>（无）</translation>
    </message>
    <message>
        <source>any day</source>
        <translation>所有日期</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 至 %2</translation>
    </message>
    <message>
        <source>the first</source>
        <translation>最早</translation>
    </message>
    <message>
        <source>the last</source>
        <translation>最晚</translation>
    </message>
    <message>
        <source>waypatch-cli: cannot read %1</source>
        <translation>waypatch-cli：无法读取 %1</translation>
    </message>
    <message>
        <source>waypatch-cli: cannot write %1: %2</source>
        <translation>waypatch-cli：无法写入 %1：%2</translation>
    </message>
    <message>
        <source>read %1 files, %2 lines: %3 seen twice and counted once, %4 unreadable left out, %5 of other days</source>
        <translation>读取 %1 个文件，%2 行：%3 行重复只算一次，%4 行无法读取未计入，%5 行属于其他日期</translation>
    </message>
    <message>
        <source>no devices recorded (%1)</source>
        <translation>没有设备的记录（%1）</translation>
    </message>
    <message>
        <source>total, %1 days</source>
        <translation>合计，%1 天</translation>
    </message>
    <message>
        <source>written: %1 (%2 rows)</source>
        <translation>已写入：%1（%2 行）</translation>
    </message>
    <message>
        <source> (%1 s)</source>
        <translation>（%1 秒）</translation>
    </message>
    <message>
        <source>upgraded %1 -&gt; %2 in %3 s</source>
        <translation>已升级 %1 -&gt; %2，用时 %3 秒</translation>
    </message>
    <message>
        <source>interrupted: %1</source>
        <translation>已中断：%1</translation>
    </message>
    <message>
        <source>a command is needed: info, upgrade, station, report, ports, doctor, update, pack or publish</source>
        <translation>需要一个命令：info、upgrade、station、report、ports、doctor、update、pack 或 publish</translation>
    </message>
    <message>
        <source>Usage: waypatch-cli upgrade PACKAGE|--latest [-p PORT]... [--json]
       waypatch-cli station PACKAGE [-p PORT]... [--watch] [--record FILE]
                            [--station-name NAME] [--operator NAME] [--json]
       waypatch-cli report [--from DAY] [--to DAY] [--csv FILE] [--json] PATH...
       waypatch-cli update [--feed URL] [--check] [--json] | pack | publish
       waypatch-cli info PACKAGE | ports [-p PORT]... [--json] | doctor | --help
Upgrades GPS driving-safety warning devices over serial ports without a window.

  upgrade       find the device, compare versions, send the package&apos;s blocks;
                --latest: the newest verified package that update downloaded
  station       upgrade the devices on all ports at once; --watch: each device
                attached, until Ctrl-C; --record FILE: a line per device
  report        sum up records (files or folders) per day; DAY is YYYY-MM-DD;
                --csv FILE writes the rows for Excel
  update        the vendor&apos;s signed feed: its package into the library (unless
                --check), its path last; pack, publish: the vendor&apos;s side
  info  the package header   ports  the ports   doctor  what keeps a port shut
  -p, --port P  COMn or a device path; may be repeated   --lang zh_CN|zh_TW|en
  --json        JSON Lines events on standard output, the texts on stderr
Ports: the -p ports; else WAYPATCH_PORTS (paths separated by &apos;:&apos;); else the
system&apos;s, USB first, Bluetooth last. All at once; the earliest answering wins.
Exit status: 0 done or up to date, 1 a run or a download failed, 2 cannot be
used or a wrong command line, 128+N stopped by signal N (130 Ctrl-C, 143
SIGTERM, 129 SIGHUP); doctor: 3 no serial port. See man waypatch-cli.
</source>
        <translation>用法：waypatch-cli upgrade 升级文件|--latest [-p 串口]... [--json]
      waypatch-cli station 升级文件 [-p 串口]... [--watch] [--record 文件]
                           [--station-name 名称] [--operator 姓名] [--json]
      waypatch-cli report [--from 日期] [--to 日期] [--csv 文件] [--json] 路径…
      waypatch-cli update [--feed 地址] [--check] [--json] | pack | publish
      waypatch-cli info 升级文件 | ports [-p 串口]... [--json] | doctor | --help
不用窗口，通过串口升级GPS行车安全警示器。

  upgrade       寻找设备，比较版本，发送升级文件的数据块；
                --latest：用 update 下载的最新的已验证升级文件
  station       同时升级所有串口上的设备；--watch：每插上一台就升级，
                直到按 Ctrl-C；--record 文件：每台设备记一行
  report        按天汇总记录（文件或文件夹）；日期格式为 YYYY-MM-DD；
                --csv 文件：写出 Excel 可打开的表格
  update        厂家签名的更新源：下载其升级文件到升级文件库（--check：
                不下载），最后一行是路径；pack、publish：厂家用的命令
  info  升级文件头   ports  串口及其状态   doctor  说明是什么使串口无法打开
  -p, --port 串口  COMn 或设备路径；可给多次   --lang zh_CN|zh_TW|en
  --json        在标准输出上写 JSON Lines 事件，文字写在标准错误上
串口：按给出的 -p；否则 WAYPATCH_PORTS（路径以 &apos;:&apos; 分隔）；否则系统的串口，
USB 在前，蓝牙在后。同时询问所有串口，取最先应答的。
退出状态：0 已完成或已是最新，1 升级或下载失败，2 不能使用或命令行有误，
128+N 被信号 N 停止（130 Ctrl-C，143 SIGTERM，129 SIGHUP）；doctor：3 无串口。
详见 man waypatch-cli。
</translation>
    </message>
    <message>
        <source>--date needs a day as YYYY-MM-DD, not %1</source>
        <translation>--date 后面需要 YYYY-MM-DD 格式的日期，而不是 %1</translation>
    </message>
    <message>
        <source>--expires-days needs a whole number from 1 to 90, not %1</source>
        <translation>--expires-days 后面需要 1 到 90 的整数，而不是 %1</translation>
    </message>
    <message>
        <source>--sequence needs a whole number from 0 to 2^53, not %1</source>
        <translation>--sequence 后面需要 0 到 2^53 的整数，而不是 %1</translation>
    </message>
    <message>
        <source>pack needs --version V (such as V210)</source>
        <translation>pack 需要 --version V（例如 V210）</translation>
    </message>
    <message>
        <source>pack needs -o FILE, the package to write</source>
        <translation>pack 需要 -o FILE，即要写出的升级文件</translation>
    </message>
    <message>
        <source>pack needs --program FILE, --gps FILE or both</source>
        <translation>pack 需要 --program FILE、--gps FILE 或两者都给</translation>
    </message>
    <message>
        <source>publish takes a feed folder and a package: publish FOLDER PACKAGE</source>
        <translation>publish 需要一个更新源文件夹和一个升级文件：publish FOLDER PACKAGE</translation>
    </message>
    <message>
        <source>upgrade takes a package file or --latest, not both</source>
        <translation>upgrade 只能给出升级文件或 --latest 之一，不能两者都给</translation>
    </message>
    <message>
        <source>feed: %1 (signed by %2, sequence %3, until %4%5)</source>
        <translation>更新源：%1（由 %2 签名，序号 %3，有效期至 %4%5）</translation>
    </message>
    <message>
        <source>, unchanged</source>
        <translation>，没有变化</translation>
    </message>
    <message>
        <source>current: %1%2, %3, %4 bytes, SHA-256 %5</source>
        <translation>最新：%1%2，%3，%4 字节，SHA-256 %5</translation>
    </message>
    <message>
        <source>notes: %1</source>
        <translation>说明：%1</translation>
    </message>
    <message>
        <source>library: has it</source>
        <translation>升级文件库：已有</translation>
    </message>
    <message>
        <source>library: lacks it</source>
        <translation>升级文件库：还没有</translation>
    </message>
    <message>
        <source>downloaded and verified: %1</source>
        <translation>已下载并验证：%1</translation>
    </message>
    <message>
        <source>waypatch-cli: update failed</source>
        <translation>waypatch-cli：更新失败</translation>
    </message>
    <message>
        <source>waypatch-cli: update refused</source>
        <translation>waypatch-cli：更新被拒绝</translation>
    </message>
    <message>
        <source>%1: 2 GiB or more, more than a section can hold</source>
        <translation>%1：2 GiB 或更大，超过一个数据段能容纳的大小</translation>
    </message>
    <message>
        <source>waypatch-cli: minisign is not installed (Debian: apt install minisign)</source>
        <translation>waypatch-cli：没有安装 minisign（Debian：apt install minisign）</translation>
    </message>
    <message>
        <source>waypatch-cli: minisign could not sign %1</source>
        <translation>waypatch-cli：minisign 无法签名 %1</translation>
    </message>
    <message>
        <source>%1: version %2, program data %3, GPS data %4, %5 bytes</source>
        <translation>%1：版本 %2，程序数据 %3，GPS数据 %4，共 %5 字节</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 字节</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>sign it: minisign -S -s vendor.key -m %1</source>
        <translation>签名：minisign -S -s vendor.key -m %1</translation>
    </message>
    <message>
        <source>%1: sequence %2, until %3, %4 package(s); first %5 (%6), %7 bytes</source>
        <translation>%1：序号 %2，有效期至 %3，%4 个升级文件；第一个 %5（%6），%7 字节</translation>
    </message>
    <message>
        <source>sign the package: minisign -S -s vendor.key -m %1</source>
        <translation>为升级文件签名：minisign -S -s vendor.key -m %1</translation>
    </message>
    <message>
        <source>sign the list:    minisign -S -s vendor.key -m %1</source>
        <translation>为列表签名：    minisign -S -s vendor.key -m %1</translation>
    </message>
    <message>
        <source>signed: %1.minisig</source>
        <translation>已签名：%1.minisig</translation>
    </message>
    <message>
        <source>waypatch-cli: no package of the library can be used</source>
        <translation>waypatch-cli：升级文件库里没有可用的升级文件</translation>
    </message>
    <message>
        <source>no feed is set: give --feed, set WAYPATCH_FEED, or install the vendor&apos;s feed.url</source>
        <translation>没有设置更新源：请用 --feed 给出，或设置 WAYPATCH_FEED，或安装供应商的 feed.url</translation>
    </message>
    <message>
        <source>%1 cannot be copied to %2: %3</source>
        <translation>%1 无法复制到 %2：%3</translation>
    </message>
    <message>
        <source>the version %1 is not plain ASCII, and this system has no GBK encoder</source>
        <translation>版本 %1 不是纯 ASCII，而本系统没有 GBK 编码器</translation>
    </message>
    <message>
        <source>the version %1 cannot be written in GBK</source>
        <translation>版本 %1 无法用 GBK 写出</translation>
    </message>
    <message>
        <source>the version must be 1 to 4 bytes (such as V210), not %1</source>
        <translation>版本必须是 1 到 4 个字节（如 V210），不能是 %1</translation>
    </message>
    <message>
        <source>an image of 2 GiB or more cannot be described by the header</source>
        <translation>2 GiB 或更大的映像无法由文件头描述</translation>
    </message>
    <message>
        <source>the two images together reach past 2 GiB</source>
        <translation>两个映像合起来超过 2 GiB</translation>
    </message>
    <message>
        <source>--expires-days must be 1 to %1, not %2</source>
        <translation>--expires-days 必须是 1 到 %1，不能是 %2</translation>
    </message>
    <message>
        <source>%1: no such folder</source>
        <translation>%1：没有这个文件夹</translation>
    </message>
    <message>
        <source>%1: no such file</source>
        <translation>%1：没有这个文件</translation>
    </message>
    <message>
        <source>%1: a feed&apos;s file needs a plain name (no colon, no reserved name, no trailing dot)</source>
        <translation>%1：更新源的文件需要单纯的文件名（不含冒号，不用保留名称，末尾没有点）</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 无法读取：%2</translation>
    </message>
    <message>
        <source>%1 is no package this tool can send</source>
        <translation>%1 不是本工具能发送的升级文件</translation>
    </message>
    <message>
        <source>%1 is larger than a feed may list</source>
        <translation>%1 超过了更新源能列出的大小</translation>
    </message>
    <message>
        <source>ok: %1</source>
        <translation>正常：%1</translation>
    </message>
    <message>
        <source>(no port)</source>
        <translation>（没有串口）</translation>
    </message>
    <message>
        <source>maker</source>
        <translation>制造商</translation>
    </message>
    <message>
        <source>product</source>
        <translation>产品</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>free</source>
        <translation>空闲</translation>
    </message>
    <message>
        <source>in use by %1</source>
        <translation>被 %1 占用</translation>
    </message>
    <message>
        <source>no permission</source>
        <translation>没有访问权限</translation>
    </message>
    <message>
        <source>no permission (group %1)</source>
        <translation>没有访问权限（%1 组）</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>不存在</translation>
    </message>
    <message>
        <source>install the udev rule 60-waypatch.rules (the waypatch package does) and plug the adapter in again; or, with no mobile-broadband modem in use: sudo systemctl disable --now ModemManager</source>
        <translation>安装 udev 规则 60-waypatch.rules（waypatch 软件包会安装它），然后重新插上适配器；或者在不使用移动宽带调制解调器时运行：sudo systemctl disable --now ModemManager</translation>
    </message>
    <message>
        <source>if no braille display is used here: sudo apt-get remove brltty, then unplug the adapter and plug it in again</source>
        <translation>如果这台电脑不用盲文显示器：sudo apt-get remove brltty，然后拔下适配器再重新插上</translation>
    </message>
    <message>
        <source>%1: free</source>
        <translation>%1：空闲</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>无需处理</translation>
    </message>
    <message>
        <source>%1: no permission to open it</source>
        <translation>%1：没有打开它的权限</translation>
    </message>
    <message>
        <source>; the device belongs to group %1</source>
        <translation>；该设备属于 %1 组</translation>
    </message>
    <message>
        <source>%1: in use by %2</source>
        <translation>%1：被 %2 占用</translation>
    </message>
    <message>
        <source>ModemManager is probing it: try again in half a minute; to keep it away, %1</source>
        <translation>ModemManager 正在探测它：请半分钟后再试；要让它不再探测：%1</translation>
    </message>
    <message>
        <source>close the program that has it open, or end it: kill %1</source>
        <translation>关闭正在使用它的程序，或结束它：kill %1</translation>
    </message>
    <message>
        <source>%1: the device does not exist</source>
        <translation>%1：设备文件不存在</translation>
    </message>
    <message>
        <source>plug the adapter in, or correct WAYPATCH_PORTS</source>
        <translation>插上适配器，或改正 WAYPATCH_PORTS</translation>
    </message>
    <message>
        <source>Other devices</source>
        <translation>其他设备</translation>
    </message>
    <message>
        <source>Ports (COM &amp; LPT)</source>
        <translation>端口 (COM 和 LPT)</translation>
    </message>
    <message>
        <source>Universal Serial Bus controllers</source>
        <translation>通用串行总线控制器</translation>
    </message>
    <message>
        <source>Device Manager: %1 under %2</source>
        <translation>设备管理器：%2 下的 %1</translation>
    </message>
    <message>
        <source>the computer&apos;s own port</source>
        <translation>电脑自带的串口</translation>
    </message>
    <message>
        <source>code %1</source>
        <translation>代码 %1</translation>
    </message>
    <message>
        <source>driver %1 %2</source>
        <translation>驱动程序 %1 %2</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1，日期 %2</translation>
    </message>
    <message>
        <source> (%1)</source>
        <translation>（%1）</translation>
    </message>
    <message>
        <source>, </source>
        <translation>，</translation>
    </message>
    <message>
        <source>cannot be opened (Windows error %1)</source>
        <translation>无法打开（Windows 错误 %1）</translation>
    </message>
    <message>
        <source>in use by another program (opening it gives ERROR_ACCESS_DENIED)</source>
        <translation>被其他程序占用（打开它得到 ERROR_ACCESS_DENIED）</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
    <message>
        <source>no serial port found</source>
        <translation>没有找到串口</translation>
    </message>
    <message>
        <source>what the line above says</source>
        <translation>按上一行所说的去做</translation>
    </message>
    <message>
        <source>plug the adapter in; if no port appears, sudo dmesg | tail shows what the kernel made of it</source>
        <translation>插上适配器；如果没有出现串口，sudo dmesg | tail 会显示内核对它的识别结果</translation>
    </message>
    <message>
        <source>ModemManager (%1)</source>
        <translation>ModemManager（%1）</translation>
    </message>
    <message>
        <source>%1 is running; it opens newly plugged ttyUSB/ttyACM ports and sends them modem commands, and %2 is not marked for it to leave alone (ID_MM_DEVICE_IGNORE)</source>
        <translation>%1 正在运行：它会打开新插上的 ttyUSB/ttyACM 串口并向其发送调制解调器命令，而 %2 没有标记为让它忽略（ID_MM_DEVICE_IGNORE）</translation>
    </message>
    <message>
        <source>%1 is running; it opens newly plugged ttyUSB/ttyACM ports and sends them modem commands, and %2 are not marked for it to leave alone (ID_MM_DEVICE_IGNORE)</source>
        <translation>%1 正在运行：它会打开新插上的 ttyUSB/ttyACM 串口并向其发送调制解调器命令，而 %2 都没有标记为让它忽略（ID_MM_DEVICE_IGNORE）</translation>
    </message>
    <message>
        <source>%1 is running and leaves the USB ports here alone</source>
        <translation>%1 正在运行，不会探测这里的 USB 串口</translation>
    </message>
    <message>
        <source>%1 is running; no USB port is plugged in for it to probe</source>
        <translation>%1 正在运行；没有插着可供它探测的 USB 串口</translation>
    </message>
    <message>
        <source>brltty (%1)</source>
        <translation>brltty（%1）</translation>
    </message>
    <message>
        <source>%1 is running; brltty before 6.5 takes %2 from its serial driver when plugged in, and the port disappears</source>
        <translation>%1 正在运行：6.5 之前的 brltty 会在插上时把 %2 从串口驱动程序那里夺走，串口随即消失</translation>
    </message>
    <message>
        <source>%1 is running; none of the adapters here is one it claims</source>
        <translation>%1 正在运行；这里的适配器都不是它会夺走的型号</translation>
    </message>
    <message>
        <source>USB device %1, %2 adapter %3</source>
        <translation>USB 设备 %1，%2 适配器 %3</translation>
    </message>
    <message>
        <source>%1 product %2</source>
        <translation>%1，产品 %2</translation>
    </message>
    <message>
        <source>%1, has no serial port</source>
        <translation>%1，没有串口</translation>
    </message>
    <message>
        <source>%1: brltty (%2) is running and takes such adapters from their driver</source>
        <translation>%1：brltty（%2）正在运行，会把这类适配器从驱动程序那里夺走</translation>
    </message>
    <message>
        <source>%1: no driver has taken it</source>
        <translation>%1：没有驱动程序接管它</translation>
    </message>
    <message>
        <source>unplug it and plug it in again; if no port appears, sudo dmesg | tail shows the kernel&apos;s reason</source>
        <translation>拔下再重新插上；如果没有出现串口，sudo dmesg | tail 会显示内核给出的原因</translation>
    </message>
    <message>
        <source>the open files of %1 processes of other users could not be looked at: a port one of them holds shows as free here</source>
        <translation>无法查看其他用户的 %1 个进程打开的文件：其中某个进程占用的串口在这里会显示为空闲</translation>
    </message>
    <message>
        <source>to see every process: sudo waypatch-cli doctor</source>
        <translation>要查看所有进程：sudo waypatch-cli doctor</translation>
    </message>
    <message>
        <source>note: %1</source>
        <translation>提示：%1</translation>
    </message>
    <message>
        <source>warning: %1</source>
        <translation>警告：%1</translation>
    </message>
    <message>
        <source>problem: %1</source>
        <translation>问题：%1</translation>
    </message>
    <message>
        <source>  do: %1</source>
        <translation>  处理：%1</translation>
    </message>
    <message>
        <source>%1 problem(s), %2 warning(s)</source>
        <translation>问题 %1 个，警告 %2 个</translation>
    </message>
    <message>
        <source>doctor: nothing blocks an upgrade (%1)</source>
        <translation>doctor：没有妨碍升级的问题（%1）</translation>
    </message>
    <message>
        <source>doctor: no serial port to upgrade through (%1)</source>
        <translation>doctor：没有可用于升级的串口（%1）</translation>
    </message>
    <message>
        <source>doctor: an upgrade is blocked (%1)</source>
        <translation>doctor：有问题妨碍升级（%1）</translation>
    </message>
    <message>
        <source>%1: in use by another program (opening it gives ERROR_ACCESS_DENIED)</source>
        <translation>%1：被其他程序占用（打开它得到 ERROR_ACCESS_DENIED）</translation>
    </message>
    <message>
        <source>close the program that has it open (a serial terminal, a phone suite, another upgrade tool), then try again</source>
        <translation>关闭正在使用它的程序（如串口调试助手、手机助手、其他升级工具），然后再试</translation>
    </message>
    <message>
        <source>%1: cannot be opened (Windows error %2)</source>
        <translation>%1：无法打开（Windows 错误 %2）</translation>
    </message>
    <message>
        <source>unplug the cable and plug it in again; if it stays so, restart the computer</source>
        <translation>拔下线再重新插上；仍然如此时，重新启动电脑</translation>
    </message>
    <message>
        <source>plug the USB-serial cable in; Device Manager then lists it under Ports (COM &amp; LPT), or under Other devices while it has no driver</source>
        <translation>插上 USB 转串口线；设备管理器会把它列在“端口 (COM 和 LPT)”下，没有驱动程序时列在“其他设备”下</translation>
    </message>
    <message>
        <source>no USB-serial adapter is plugged in; %1 is the computer&apos;s own serial port</source>
        <translation>没有插 USB 转串口线；%1 是电脑自带的串口</translation>
    </message>
    <message>
        <source>if the device is on a USB-serial cable, plug the cable in</source>
        <translation>如果设备接在 USB 转串口线上，请插上这根线</translation>
    </message>
    <message>
        <source>Windows&apos; device tree lists no USB-serial adapter</source>
        <translation>Windows 的设备树中没有 USB 转串口适配器</translation>
    </message>
    <message>
        <source>nothing, if the device is on one of the ports above; else plug its USB-serial cable in</source>
        <translation>设备接在上面某个串口上时无需处理；否则请插上它的 USB 转串口线</translation>
    </message>
    <message>
        <source>Windows&apos; device tree could not be read (%1): whether an adapter lacks its driver is not known here</source>
        <translation>无法读取 Windows 的设备树（%1）：这里无法知道是否有适配器缺少驱动程序</translation>
    </message>
    <message>
        <source>of Windows&apos; device tree, these could not be read: %1</source>
        <translation>Windows 的设备树中以下部分无法读取：%1</translation>
    </message>
    <message>
        <source>open Device Manager (devmgmt.msc) and look under Ports (COM &amp; LPT) and Other devices</source>
        <translation>打开设备管理器（devmgmt.msc），查看“端口 (COM 和 LPT)”和“其他设备”</translation>
    </message>
    <message>
        <source>signature: %1</source>
        <translation>签名：%1</translation>
    </message>
</context>
</TS>
