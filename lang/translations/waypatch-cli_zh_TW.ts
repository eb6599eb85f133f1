<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en">
<context>
    <name>WaypatchCli</name>
    <message>
        <source>interrupted by %1: %2</source>
        <translation>被 %1 中斷：%2</translation>
    </message>
    <message>
        <source>station: the record %1 cannot be written (%2): no new device is started until it can be; the results wait in memory</source>
        <translation>station：記錄檔案 %1 無法寫入（%2）：在它能寫入之前不會開始新的裝置；結果暫存在記憶體中</translation>
    </message>
    <message>
        <source>station: the package has nothing to send</source>
        <translation>station：升級檔案中沒有要傳送的資料</translation>
    </message>
    <message>
        <source>waypatch-cli: cannot use %1: %2</source>
        <translation>waypatch-cli：無法使用 %1：%2</translation>
    </message>
    <message>
        <source>waypatch-cli: cannot use %1</source>
        <translation>waypatch-cli：無法使用 %1</translation>
    </message>
    <message>
        <source>station: there is no serial port (see waypatch-cli ports, or give one with -p)</source>
        <translation>station：沒有序列埠（見 waypatch-cli ports，或用 -p 給出一個）</translation>
    </message>
    <message>
        <source>station: not in the record: %1</source>
        <translation>station：沒有記入記錄：%1</translation>
    </message>
    <message>
        <source>at most %1 ports may be given</source>
        <translation>最多隻能給出 %1 個序列埠</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 後面缺少參數</translation>
    </message>
    <message>
        <source>%1 needs a port, COMn or a device path</source>
        <translation>%1 後面需要一個序列埠：COMn 或裝置路徑</translation>
    </message>
    <message>
        <source>--lang takes zh_CN, zh_TW or en, not %1</source>
        <translation>--lang 只能是 zh_CN、zh_TW 或 en，不能是 %1</translation>
    </message>
    <message>
        <source>--record needs a file</source>
        <translation>--record 後面需要一個檔案</translation>
    </message>
    <message>
        <source>%1 needs a day as YYYY-MM-DD, not %2</source>
        <translation>%1 後面需要 YYYY-MM-DD 格式的日期，而不是 %2</translation>
    </message>
    <message>
        <source>--csv needs a file</source>
        <translation>--csv 後面需要一個檔案</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>無法識別的選項：%1</translation>
    </message>
    <message>
        <source>unknown command: %1</source>
        <translation>無法識別的命令：%1</translation>
    </message>
    <message>
        <source>%1 does not take %2</source>
        <translation>%1 不接受 %2</translation>
    </message>
    <message>
        <source>report needs record files or folders</source>
        <translation>report 需要記錄檔案或資料夾</translation>
    </message>
    <message>
        <source>--from %1 is after --to %2</source>
        <translation>--from %1 晚於 --to %2</translation>
    </message>
    <message>
        <source>%1 takes no file: %2</source>
        <translation>%1 不接受檔案：%2</translation>
    </message>
    <message>
        <source>%1 takes one package file</source>
        <translation>%1 需要一個升級檔案</translation>
    </message>
    <message>
        <source>looking for the device</source>
        <translation>正在尋找裝置</translation>
    </message>
    <message>
        <source>device found, version %1</source>
        <translation>找到裝置，版本 %1</translation>
    </message>
    <message>
        <source>taken off; waiting for the next device</source>
        <translation>已拔下；等待下一台裝置</translation>
    </message>
    <message>
        <source>station: the record %1 is written again</source>
        <translation>station：記錄檔案 %1 又能寫入了</translation>
    </message>
    <message>
        <source>station: %1 upgraded, %2 up to date, %3 failed, %4 interrupted</source>
        <translation>station：成功 %1，已是最新 %2，失敗 %3，中斷 %4</translation>
    </message>
    <message>
        <source>; no device on %1 port</source>
        <translation>；%1 個序列埠上沒有裝置</translation>
    </message>
    <message>
        <source>; no device on %1 ports</source>
        <translation>；%1 個序列埠上沒有裝置</translation>
    </message>
    <message>
        <source>waiting for a device</source>
        <translation>等待裝置</translation>
    </message>
    <message>
        <source>up to date (%1)</source>
        <translation>已是最新版本（%1）</translation>
    </message>
    <message>
        <source>no device</source>
        <translation>沒有裝置</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>失敗：%1</translation>
    </message>
    <message>
        <source>; take it off for the next</source>
        <translation>；請拔下，換下一台</translation>
    </message>
    <message>
        <source>station: watching %1 (Ctrl-C to stop)</source>
        <translation>station：正在監視 %1（按 Ctrl-C 停止）</translation>
    </message>
    <message>
        <source>station: watching the serial ports (Ctrl-C to stop)</source>
        <translation>station：正在監視序列埠（按 Ctrl-C 停止）</translation>
    </message>
    <message>
        <source>device on %1, version %2 (package %3)</source>
        <translation>裝置在 %1 上，版本 %2（升級檔案 %3）</translation>
    </message>
    <message>
        <source>%1 sent in %2 s</source>
        <translation>已傳送 %1，耗時 %2 秒</translation>
    </message>
    <message>
        <source>waypatch-cli: %1
Try &apos;waypatch-cli --help&apos;.</source>
        <translation>waypatch-cli：%1
請執行 &apos;waypatch-cli --help&apos; 檢視用法。</translation>
    </message>
    <message>
        <source>%1: none (offset 0x%2, length %3)</source>
        <translation>%1：無（偏移 0x%2，長度 %3）</translation>
    </message>
    <message>
        <source>%1: offset %2 (0x%3), length %4 bytes, %5 blocks of %6 bytes</source>
        <translation>%1：偏移 %2（0x%3），長度 %4 位元組，%5 塊，每塊 %6 位元組</translation>
    </message>
    <message>
        <source>cause: %1</source>
        <translation>原因：%1</translation>
    </message>
    <message>
        <source>package: %1</source>
        <translation>升級檔案：%1</translation>
    </message>
    <message>
        <source>version: %1 (%2)</source>
        <translation>版本：%1（%2）</translation>
    </message>
    <message>
        <source>program data</source>
        <translation>程式資料</translation>
    </message>
    <message>
        <source>GPS data</source>
        <translation>GPS資料</translation>
    </message>
    <message>
        <source>total: %1 bytes</source>
        <translation>總長：%1 位元組</translation>
    </message>
    <message>
        <source>nothing to send</source>
        <translation>沒有要傳送的資料</translation>
    </message>
    <message>
        <source>signature: refused</source>
        <translation>簽章：拒絕</translation>
    </message>
    <message>
        <source>signature: %1, %2</source>
        <translation>簽章：%1，%2</translation>
    </message>
    <message>
        <source>trusted comment: %1</source>
        <translation>可信註解：%1</translation>
    </message>
    <message>
        <source>key fingerprint: %1</source>
        <translation>金鑰指紋：%1</translation>
    </message>
    <message>
        <source>waypatch-cli: %1</source>
        <translation>waypatch-cli：%1</translation>
    </message>
    <message>
        <source>device</source>
        <translation>台裝置</translation>
    </message>
    <message>
        <source>devices</source>
        <translation>台裝置</translation>
    </message>
    <message>
        <source>  package %1 %2: %3</source>
        <translation>  升級檔案 %1 %2：%3</translation>
    </message>
    <message>
        <source>(version unknown)</source>
        <translation>（版本未知）</translation>
    </message>
    <message>
        <source>(no package)</source>
        <translation>（無升級檔案）</translation>
    </message>
    <message>
        <source>  PC %1, operator %2: %3</source>
        <translation>  電腦 %1，操作員 %2：%3</translation>
    </message>
    <message>
        <source>(not recorded)</source>
        <translation>（未記錄）</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>（無）</translation>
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
        <translation>waypatch-cli：無法讀取 %1</translation>
    </message>
    <message>
        <source>waypatch-cli: cannot write %1: %2</source>
        <translation>waypatch-cli：無法寫入 %1：%2</translation>
    </message>
    <message>
        <source>read %1 files, %2 lines: %3 seen twice and counted once, %4 unreadable left out, %5 of other days</source>
        <translation>讀取 %1 個檔案，%2 行：%3 行重複只算一次，%4 行無法讀取未計入，%5 行屬於其他日期</translation>
    </message>
    <message>
        <source>no devices recorded (%1)</source>
        <translation>沒有裝置的記錄（%1）</translation>
    </message>
    <message>
        <source>total, %1 days</source>
        <translation>合計，%1 天</translation>
    </message>
    <message>
        <source>written: %1 (%2 rows)</source>
        <translation>已寫入：%1（%2 行）</translation>
    </message>
    <message>
        <source> (%1 s)</source>
        <translation>（%1 秒）</translation>
    </message>
    <message>
        <source>upgraded %1 -&gt; %2 in %3 s</source>
        <translation>已升級 %1 -&gt; %2，耗時 %3 秒</translation>
    </message>
    <message>
        <source>interrupted: %1</source>
        <translation>已中斷：%1</translation>
    </message>
    <message>
        <source>a command is needed: info, upgrade, station, report, ports, doctor, update, pack or publish</source>
        <translation>需要一個命令：info、upgrade、station、report、ports、doctor、update、pack 或 publish</translation>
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
        <translation>用法：waypatch-cli upgrade 升級檔案|--latest [-p 序列埠]... [--json]
      waypatch-cli station 升級檔案 [-p 序列埠]... [--watch] [--record 檔案]
                           [--station-name 名稱] [--operator 姓名] [--json]
      waypatch-cli report [--from 日期] [--to 日期] [--csv 檔案] [--json] 路徑…
      waypatch-cli update [--feed 位址] [--check] [--json] | pack | publish
      waypatch-cli info 升級檔案 | ports [-p 埠]... [--json] | doctor | --help
不用視窗，透過序列埠升級GPS行車安全警示器。

  upgrade       尋找裝置，比較版本，傳送升級檔案的資料塊；
                --latest：用 update 下載的最新的已驗證升級檔案
  station       同時升級所有序列埠上的裝置；--watch：每插上一台就升級，
                直到按 Ctrl-C；--record 檔案：每台裝置記一行
  report        按天彙總記錄（檔案或資料夾）；日期格式為 YYYY-MM-DD；
                --csv 檔案：寫出 Excel 可開啟的表格
  update        廠商簽章的更新來源：下載其升級檔案到升級檔案庫（--check：
                不下載），最後一行是路徑；pack、publish：廠商用的命令
  info  升級檔案標頭  ports  序列埠及其狀態  doctor  說明是什麼使序列埠無法開啟
  -p, --port 序列埠  COMn 或裝置路徑；可給多次   --lang zh_CN|zh_TW|en
  --json        在標準輸出上寫 JSON Lines 事件，文字寫在標準錯誤上
序列埠：按給出的 -p；否則 WAYPATCH_PORTS（路徑以 &apos;:&apos; 分隔）；否則系統的序列埠，
USB 在前，藍牙在後。同時詢問所有序列埠，取最先回應的。
結束狀態：0 已完成或已是最新，1 升級或下載失敗，2 不能使用或命令列有誤，
128+N 被訊號 N 停止（130 Ctrl-C，143 SIGTERM，129 SIGHUP）；doctor：3 無序列埠。
詳見 man waypatch-cli。
</translation>
    </message>
    <message>
        <source>--date needs a day as YYYY-MM-DD, not %1</source>
        <translation>--date 後面需要 YYYY-MM-DD 格式的日期，而不是 %1</translation>
    </message>
    <message>
        <source>--expires-days needs a whole number from 1 to 90, not %1</source>
        <translation>--expires-days 後面需要 1 到 90 的整數，而不是 %1</translation>
    </message>
    <message>
        <source>--sequence needs a whole number from 0 to 2^53, not %1</source>
        <translation>--sequence 後面需要 0 到 2^53 的整數，而不是 %1</translation>
    </message>
    <message>
        <source>pack needs --version V (such as V210)</source>
        <translation>pack 需要 --version V（例如 V210）</translation>
    </message>
    <message>
        <source>pack needs -o FILE, the package to write</source>
        <translation>pack 需要 -o FILE，即要寫出的升級檔案</translation>
    </message>
    <message>
        <source>pack needs --program FILE, --gps FILE or both</source>
        <translation>pack 需要 --program FILE、--gps FILE 或兩者都給</translation>
    </message>
    <message>
        <source>publish takes a feed folder and a package: publish FOLDER PACKAGE</source>
        <translation>publish 需要一個更新來源資料夾和一個升級檔案：publish FOLDER PACKAGE</translation>
    </message>
    <message>
        <source>upgrade takes a package file or --latest, not both</source>
        <translation>upgrade 只能給出升級檔案或 --latest 之一，不能兩者都給</translation>
    </message>
    <message>
        <source>feed: %1 (signed by %2, sequence %3, until %4%5)</source>
        <translation>更新來源：%1（由 %2 簽章，序號 %3，有效期至 %4%5）</translation>
    </message>
    <message>
        <source>, unchanged</source>
        <translation>，沒有變化</translation>
    </message>
    <message>
        <source>current: %1%2, %3, %4 bytes, SHA-256 %5</source>
        <translation>最新：%1%2，%3，%4 位元組，SHA-256 %5</translation>
    </message>
    <message>
        <source>notes: %1</source>
        <translation>說明：%1</translation>
    </message>
    <message>
        <source>library: has it</source>
        <translation>升級檔案庫：已有</translation>
    </message>
    <message>
        <source>library: lacks it</source>
        <translation>升級檔案庫：還沒有</translation>
    </message>
    <message>
        <source>downloaded and verified: %1</source>
        <translation>已下載並驗證：%1</translation>
    </message>
    <message>
        <source>waypatch-cli: update failed</source>
        <translation>waypatch-cli：更新失敗</translation>
    </message>
    <message>
        <source>waypatch-cli: update refused</source>
        <translation>waypatch-cli：更新被拒絕</translation>
    </message>
    <message>
        <source>%1: 2 GiB or more, more than a section can hold</source>
        <translation>%1：2 GiB 或更大，超過一個資料區段能容納的大小</translation>
    </message>
    <message>
        <source>waypatch-cli: minisign is not installed (Debian: apt install minisign)</source>
        <translation>waypatch-cli：沒有安裝 minisign（Debian：apt install minisign）</translation>
    </message>
    <message>
        <source>waypatch-cli: minisign could not sign %1</source>
        <translation>waypatch-cli：minisign 無法簽章 %1</translation>
    </message>
    <message>
        <source>%1: version %2, program data %3, GPS data %4, %5 bytes</source>
        <translation>%1：版本 %2，程式資料 %3，GPS資料 %4，共 %5 位元組</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 位元組</translation>
    </message>
    <message>
        <source>none</source>
        <translation>無</translation>
    </message>
    <message>
        <source>sign it: minisign -S -s vendor.key -m %1</source>
        <translation>簽章：minisign -S -s vendor.key -m %1</translation>
    </message>
    <message>
        <source>%1: sequence %2, until %3, %4 package(s); first %5 (%6), %7 bytes</source>
        <translation>%1：序號 %2，有效期至 %3，%4 個升級檔案；第一個 %5（%6），%7 位元組</translation>
    </message>
    <message>
        <source>sign the package: minisign -S -s vendor.key -m %1</source>
        <translation>為升級檔案簽章：minisign -S -s vendor.key -m %1</translation>
    </message>
    <message>
        <source>sign the list:    minisign -S -s vendor.key -m %1</source>
        <translation>為清單簽章：    minisign -S -s vendor.key -m %1</translation>
    </message>
    <message>
        <source>signed: %1.minisig</source>
        <translation>已簽章：%1.minisig</translation>
    </message>
    <message>
        <source>waypatch-cli: no package of the library can be used</source>
        <translation>waypatch-cli：升級檔案庫裡沒有可用的升級檔案</translation>
    </message>
    <message>
        <source>no feed is set: give --feed, set WAYPATCH_FEED, or install the vendor&apos;s feed.url</source>
        <translation>沒有設定更新來源：請用 --feed 給出，或設定 WAYPATCH_FEED，或安裝供應商的 feed.url</translation>
    </message>
    <message>
        <source>%1 cannot be copied to %2: %3</source>
        <translation>%1 無法複製到 %2：%3</translation>
    </message>
    <message>
        <source>the version %1 is not plain ASCII, and this system has no GBK encoder</source>
        <translation>版本 %1 不是純 ASCII，而本系統沒有 GBK 編碼器</translation>
    </message>
    <message>
        <source>the version %1 cannot be written in GBK</source>
        <translation>版本 %1 無法用 GBK 寫出</translation>
    </message>
    <message>
        <source>the version must be 1 to 4 bytes (such as V210), not %1</source>
        <translation>版本必須是 1 到 4 個位元組（如 V210），不能是 %1</translation>
    </message>
    <message>
        <source>an image of 2 GiB or more cannot be described by the header</source>
        <translation>2 GiB 或更大的映像無法由標頭描述</translation>
    </message>
    <message>
        <source>the two images together reach past 2 GiB</source>
        <translation>兩個映像合起來超過 2 GiB</translation>
    </message>
    <message>
        <source>--expires-days must be 1 to %1, not %2</source>
        <translation>--expires-days 必須是 1 到 %1，不能是 %2</translation>
    </message>
    <message>
        <source>%1: no such folder</source>
        <translation>%1：沒有這個資料夾</translation>
    </message>
    <message>
        <source>%1: no such file</source>
        <translation>%1：沒有這個檔案</translation>
    </message>
    <message>
        <source>%1: a feed&apos;s file needs a plain name (no colon, no reserved name, no trailing dot)</source>
        <translation>%1：更新來源的檔案需要單純的檔名（不含冒號，不用保留名稱，末尾沒有點）</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 無法讀取：%2</translation>
    </message>
    <message>
        <source>%1 is no package this tool can send</source>
        <translation>%1 不是本工具能傳送的升級檔案</translation>
    </message>
    <message>
        <source>%1 is larger than a feed may list</source>
        <translation>%1 超過了更新來源能列出的大小</translation>
    </message>
    <message>
        <source>ok: %1</source>
        <translation>正常：%1</translation>
    </message>
    <message>
        <source>(no port)</source>
        <translation>（沒有序列埠）</translation>
    </message>
    <message>
        <source>maker</source>
        <translation>製造商</translation>
    </message>
    <message>
        <source>product</source>
        <translation>產品</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>序號</translation>
    </message>
    <message>
        <source>free</source>
        <translation>閒置</translation>
    </message>
    <message>
        <source>in use by %1</source>
        <translation>被 %1 佔用</translation>
    </message>
    <message>
        <source>no permission</source>
        <translation>沒有存取權限</translation>
    </message>
    <message>
        <source>no permission (group %1)</source>
        <translation>沒有存取權限（%1 組）</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>不存在</translation>
    </message>
    <message>
        <source>install the udev rule 60-waypatch.rules (the waypatch package does) and plug the adapter in again; or, with no mobile-broadband modem in use: sudo systemctl disable --now ModemManager</source>
        <translation>安裝 udev 規則 60-waypatch.rules（waypatch 套件會安裝它），然後重新插上轉接器；或者在不使用行動寬頻數據機時執行：sudo systemctl disable --now ModemManager</translation>
    </message>
    <message>
        <source>if no braille display is used here: sudo apt-get remove brltty, then unplug the adapter and plug it in again</source>
        <translation>如果這台電腦不用點字顯示器：sudo apt-get remove brltty，然後拔下轉接器再重新插上</translation>
    </message>
    <message>
        <source>%1: free</source>
        <translation>%1：閒置</translation>
    </message>
    <message>
        <source>nothing</source>
        <translation>無需處理</translation>
    </message>
    <message>
        <source>%1: no permission to open it</source>
        <translation>%1：沒有開啟它的權限</translation>
    </message>
    <message>
        <source>; the device belongs to group %1</source>
        <translation>；該裝置屬於 %1 組</translation>
    </message>
    <message>
        <source>%1: in use by %2</source>
        <translation>%1：被 %2 佔用</translation>
    </message>
    <message>
        <source>ModemManager is probing it: try again in half a minute; to keep it away, %1</source>
        <translation>ModemManager 正在探測它：請半分鐘後再試；要讓它不再探測：%1</translation>
    </message>
    <message>
        <source>close the program that has it open, or end it: kill %1</source>
        <translation>關閉正在使用它的程式，或結束它：kill %1</translation>
    </message>
    <message>
        <source>%1: the device does not exist</source>
        <translation>%1：裝置檔案不存在</translation>
    </message>
    <message>
        <source>plug the adapter in, or correct WAYPATCH_PORTS</source>
        <translation>插上轉接器，或改正 WAYPATCH_PORTS</translation>
    </message>
    <message>
        <source>Other devices</source>
        <translation>其他裝置</translation>
    </message>
    <message>
        <source>Ports (COM &amp; LPT)</source>
        <translation>連接埠 (COM 和 LPT)</translation>
    </message>
    <message>
        <source>Universal Serial Bus controllers</source>
        <translation>萬用序列匯流排控制器</translation>
    </message>
    <message>
        <source>Device Manager: %1 under %2</source>
        <translation>裝置管理員：%2 下的 %1</translation>
    </message>
    <message>
        <source>the computer&apos;s own port</source>
        <translation>電腦內建的序列埠</translation>
    </message>
    <message>
        <source>code %1</source>
        <translation>代碼 %1</translation>
    </message>
    <message>
        <source>driver %1 %2</source>
        <translation>驅動程式 %1 %2</translation>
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
        <translation>無法開啟（Windows 錯誤 %1）</translation>
    </message>
    <message>
        <source>in use by another program (opening it gives ERROR_ACCESS_DENIED)</source>
        <translation>被其他程式佔用（開啟它得到 ERROR_ACCESS_DENIED）</translation>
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
        <translation>沒有找到序列埠</translation>
    </message>
    <message>
        <source>what the line above says</source>
        <translation>按上一行所說的去做</translation>
    </message>
    <message>
        <source>plug the adapter in; if no port appears, sudo dmesg | tail shows what the kernel made of it</source>
        <translation>插上轉接器；如果沒有出現序列埠，sudo dmesg | tail 會顯示核心對它的識別結果</translation>
    </message>
    <message>
        <source>ModemManager (%1)</source>
        <translation>ModemManager（%1）</translation>
    </message>
    <message>
        <source>%1 is running; it opens newly plugged ttyUSB/ttyACM ports and sends them modem commands, and %2 is not marked for it to leave alone (ID_MM_DEVICE_IGNORE)</source>
        <translation>%1 正在執行：它會開啟新插上的 ttyUSB/ttyACM 序列埠並向其傳送數據機指令，而 %2 沒有標記為讓它忽略（ID_MM_DEVICE_IGNORE）</translation>
    </message>
    <message>
        <source>%1 is running; it opens newly plugged ttyUSB/ttyACM ports and sends them modem commands, and %2 are not marked for it to leave alone (ID_MM_DEVICE_IGNORE)</source>
        <translation>%1 正在執行：它會開啟新插上的 ttyUSB/ttyACM 序列埠並向其傳送數據機指令，而 %2 都沒有標記為讓它忽略（ID_MM_DEVICE_IGNORE）</translation>
    </message>
    <message>
        <source>%1 is running and leaves the USB ports here alone</source>
        <translation>%1 正在執行，不會探測這裡的 USB 序列埠</translation>
    </message>
    <message>
        <source>%1 is running; no USB port is plugged in for it to probe</source>
        <translation>%1 正在執行；沒有插著可供它探測的 USB 序列埠</translation>
    </message>
    <message>
        <source>brltty (%1)</source>
        <translation>brltty（%1）</translation>
    </message>
    <message>
        <source>%1 is running; brltty before 6.5 takes %2 from its serial driver when plugged in, and the port disappears</source>
        <translation>%1 正在執行：6.5 之前的 brltty 會在插上時把 %2 從序列埠驅動程式那裡奪走，序列埠隨即消失</translation>
    </message>
    <message>
        <source>%1 is running; none of the adapters here is one it claims</source>
        <translation>%1 正在執行；這裡的轉接器都不是它會奪走的型號</translation>
    </message>
    <message>
        <source>USB device %1, %2 adapter %3</source>
        <translation>USB 裝置 %1，%2 轉接器 %3</translation>
    </message>
    <message>
        <source>%1 product %2</source>
        <translation>%1，產品 %2</translation>
    </message>
    <message>
        <source>%1, has no serial port</source>
        <translation>%1，沒有序列埠</translation>
    </message>
    <message>
        <source>%1: brltty (%2) is running and takes such adapters from their driver</source>
        <translation>%1：brltty（%2）正在執行，會把這類轉接器從驅動程式那裡奪走</translation>
    </message>
    <message>
        <source>%1: no driver has taken it</source>
        <translation>%1：沒有驅動程式接管它</translation>
    </message>
    <message>
        <source>unplug it and plug it in again; if no port appears, sudo dmesg | tail shows the kernel&apos;s reason</source>
        <translation>拔下再重新插上；如果沒有出現序列埠，sudo dmesg | tail 會顯示核心給出的原因</translation>
    </message>
    <message>
        <source>the open files of %1 processes of other users could not be looked at: a port one of them holds shows as free here</source>
        <translation>無法檢視其他使用者的 %1 個處理程序開啟的檔案：其中某個處理程序佔用的序列埠在這裡會顯示為閒置</translation>
    </message>
    <message>
        <source>to see every process: sudo waypatch-cli doctor</source>
        <translation>要檢視所有處理程序：sudo waypatch-cli doctor</translation>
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
        <translation>問題：%1</translation>
    </message>
    <message>
        <source>  do: %1</source>
        <translation>  處理：%1</translation>
    </message>
    <message>
        <source>%1 problem(s), %2 warning(s)</source>
        <translation>問題 %1 個，警告 %2 個</translation>
    </message>
    <message>
        <source>doctor: nothing blocks an upgrade (%1)</source>
        <translation>doctor：沒有妨礙升級的問題（%1）</translation>
    </message>
    <message>
        <source>doctor: no serial port to upgrade through (%1)</source>
        <translation>doctor：沒有可用於升級的序列埠（%1）</translation>
    </message>
    <message>
        <source>doctor: an upgrade is blocked (%1)</source>
        <translation>doctor：有問題妨礙升級（%1）</translation>
    </message>
    <message>
        <source>%1: in use by another program (opening it gives ERROR_ACCESS_DENIED)</source>
        <translation>%1：被其他程式佔用（開啟它得到 ERROR_ACCESS_DENIED）</translation>
    </message>
    <message>
        <source>close the program that has it open (a serial terminal, a phone suite, another upgrade tool), then try again</source>
        <translation>關閉正在使用它的程式（如序列埠除錯助手、手機助手、其他升級工具），然後再試</translation>
    </message>
    <message>
        <source>%1: cannot be opened (Windows error %2)</source>
        <translation>%1：無法開啟（Windows 錯誤 %2）</translation>
    </message>
    <message>
        <source>unplug the cable and plug it in again; if it stays so, restart the computer</source>
        <translation>拔下線再重新插上；仍然如此時，重新啟動電腦</translation>
    </message>
    <message>
        <source>plug the USB-serial cable in; Device Manager then lists it under Ports (COM &amp; LPT), or under Other devices while it has no driver</source>
        <translation>插上 USB 轉序列埠線；裝置管理員會把它列在「連接埠 (COM 和 LPT)」下，沒有驅動程式時列在「其他裝置」下</translation>
    </message>
    <message>
        <source>no USB-serial adapter is plugged in; %1 is the computer&apos;s own serial port</source>
        <translation>沒有插 USB 轉序列埠線；%1 是電腦內建的序列埠</translation>
    </message>
    <message>
        <source>if the device is on a USB-serial cable, plug the cable in</source>
        <translation>如果裝置接在 USB 轉序列埠線上，請插上這根線</translation>
    </message>
    <message>
        <source>Windows&apos; device tree lists no USB-serial adapter</source>
        <translation>Windows 的裝置樹中沒有 USB 轉序列埠轉接器</translation>
    </message>
    <message>
        <source>nothing, if the device is on one of the ports above; else plug its USB-serial cable in</source>
        <translation>裝置接在上面某個序列埠上時無需處理；否則請插上它的 USB 轉序列埠線</translation>
    </message>
    <message>
        <source>Windows&apos; device tree could not be read (%1): whether an adapter lacks its driver is not known here</source>
        <translation>無法讀取 Windows 的裝置樹（%1）：這裡無法知道是否有轉接器缺少驅動程式</translation>
    </message>
    <message>
        <source>of Windows&apos; device tree, these could not be read: %1</source>
        <translation>Windows 的裝置樹中以下部分無法讀取：%1</translation>
    </message>
    <message>
        <source>open Device Manager (devmgmt.msc) and look under Ports (COM &amp; LPT) and Other devices</source>
        <translation>開啟裝置管理員（devmgmt.msc），檢視「連接埠 (COM 和 LPT)」和「其他裝置」</translation>
    </message>
    <message>
        <source>signature: %1</source>
        <translation>簽章：%1</translation>
    </message>
</context>
</TS>
