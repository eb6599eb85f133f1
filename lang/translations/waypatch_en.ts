<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>waypatch</name>
    <message>
        <source>GPS道路安全警示系统</source>
        <translation>GPS Road Safety Warning System</translation>
    </message>
    <message>
        <source>关于 Waypatch(&amp;A)...</source>
        <translation>About Waypatch(&amp;A)...</translation>
    </message>
    <message>
        <source>帮助(&amp;H)	F1</source>
        <translation>Help(&amp;H)	F1</translation>
    </message>
    <message>
        <source>多台升级(&amp;S)...</source>
        <translation>Several devices(&amp;S)...</translation>
    </message>
    <message>
        <source>原因：%1<byte value="xd"/>
</source>
        <translation>Cause: %1<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设备版本：</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>Versions</translation>
    </message>
    <message>
        <source>最新版本：</source>
        <translation>Latest:</translation>
    </message>
    <message>
        <source>更新进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>选择升级文件</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>Follow the system</translation>
    </message>
    <message>
        <source>%1 上的设备刚刚已升级成功。确定要再升级一次吗？</source>
        <translation>The device on %1 has just been upgraded. Upgrade it again?</translation>
    </message>
    <message>
        <source>记录文件 %1 无法写入（%2）。在它能写入之前，不会开始新的升级；已完成的结果暂存在内存中。</source>
        <translation>The record %1 cannot be written (%2). No new upgrade starts until it can be; the results so far wait in memory.</translation>
    </message>
    <message>
        <source>无法导出到 %1：%2</source>
        <translation>Cannot export to %1: %2</translation>
    </message>
    <message>
        <source>找不到用户指南：它应在程序所在的文件夹里（guide 文件夹）。请重新安装本程序。</source>
        <translation>The user&apos;s guide is missing: it belongs in the program&apos;s folder (the guide folder). Please install the program again.</translation>
    </message>
    <message>
        <source>找不到所给的串口：%1</source>
        <translation>Serial port not found: %1</translation>
    </message>
    <message>
        <source>无法打开串口 %1：%2<byte value="xd"/>
</source>
        <translation>Cannot open serial port %1: %2<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在升级，现在退出会使设备无法正常工作。确定要退出吗？</source>
        <translation>An upgrade is running; quitting now leaves the device unable to work. Quit anyway?</translation>
    </message>
    <message>
        <source>%1 后面缺少参数</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>只能给出一个升级文件：%1</source>
        <translation>Give one package only: %1</translation>
    </message>
    <message>
        <source>无法识别的参数：%1</source>
        <translation>Unknown argument: %1</translation>
    </message>
    <message>
        <source>--auto、--record 和 -p 只用于多台升级（--station）</source>
        <translation>--auto, --record and -p are for several devices only (--station)</translation>
    </message>
    <message>
        <source>GPS行车安全警示器升级工具</source>
        <translation>GPS Driving Safety Warner Upgrade Tool</translation>
    </message>
    <message>
        <source>请点击&quot;选择升级文件&quot;按钮读取升级文件<byte value="xd"/>
</source>
        <translation>Click &quot;Choose file&quot; to read an upgrade package<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请点击&quot;升级&quot;按钮开始升级<byte value="xd"/>
</source>
        <translation>Click &quot;Upgrade&quot; to start the upgrade<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>压缩文件(*.dat)|*.dat|压缩文件(*.rar)|*.rar|压缩文件(*.pkg)|*.pkg|所有文件(*.*)|*.*|</source>
        <translation>Packages (*.dat)|*.dat|Packages (*.rar)|*.rar|Packages (*.pkg)|*.pkg|All files (*.*)|*.*|</translation>
    </message>
    <message>
        <source>打开升级文件失败！</source>
        <translation>The package cannot be opened!</translation>
    </message>
    <message>
        <source>选择的文件太小，不是升级文件！</source>
        <translation>The file chosen is too small to be a package!</translation>
    </message>
    <message>
        <source>升级文件已损坏，不是有效的升级文件！</source>
        <translation>The package is damaged; it is not a valid package!</translation>
    </message>
    <message>
        <source>升级文件没有签名，不能使用！</source>
        <translation>The package is not signed and cannot be used!</translation>
    </message>
    <message>
        <source>升级文件的签名无法读取，不能使用！</source>
        <translation>The package&apos;s signature cannot be read; the package cannot be used!</translation>
    </message>
    <message>
        <source>升级文件不是由受信任的密钥签名的，不能使用！</source>
        <translation>The package is not signed by a trusted key and cannot be used!</translation>
    </message>
    <message>
        <source>升级文件的签名不符，不能使用！</source>
        <translation>The package does not match its signature and cannot be used!</translation>
    </message>
    <message>
        <source>升级文件签名中的可信注释被改动过，不能使用！</source>
        <translation>The trusted comment of the package&apos;s signature was changed; the package cannot be used!</translation>
    </message>
    <message>
        <source>正在升级，请等待升级结束后再选择升级文件！</source>
        <translation>An upgrade is running: choose a package once it has ended!</translation>
    </message>
    <message>
        <source>您的设备数据是最新版本，无需升级</source>
        <translation>Your device&apos;s data is up to date; no upgrade is needed</translation>
    </message>
    <message>
        <source>设备数据是最新版本</source>
        <translation>The device&apos;s data is up to date</translation>
    </message>
    <message>
        <source>设备数据是最新版本<byte value="xd"/>
</source>
        <translation>The device&apos;s data is up to date<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>对不起，设备无法连线，请检查!</source>
        <translation>Sorry, the device cannot be reached. Please check it!</translation>
    </message>
    <message>
        <source>设备无法连线，请检查!</source>
        <translation>The device cannot be reached. Please check it!</translation>
    </message>
    <message>
        <source>设备无法连线<byte value="xd"/>
</source>
        <translation>The device cannot be reached<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设备连线中...<byte value="xd"/>
</source>
        <translation>Connecting to the device...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在更新程序数据...<byte value="xd"/>
</source>
        <translation>Updating the program data...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在更新GPS数据...<byte value="xd"/>
</source>
        <translation>Updating the GPS data...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>串口 %1 已断开，升级停在%2%3<byte value="xd"/>
</source>
        <translation>Serial port %1 went away; the upgrade stopped at %2%3<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>%1第 %2/%3 块</source>
        <translation>%1, block %2/%3</translation>
    </message>
    <message>
        <source>版本查询</source>
        <translation>the version query</translation>
    </message>
    <message>
        <source>程序数据</source>
        <translation>program data</translation>
    </message>
    <message>
        <source>GPS数据</source>
        <translation>GPS data</translation>
    </message>
    <message>
        <source>对不起，设备没有响应，请重新升级！</source>
        <translation>Sorry, the device does not answer. Please upgrade again!</translation>
    </message>
    <message>
        <source>设备没有响应<byte value="xd"/>
</source>
        <translation>The device does not answer<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>对不起，升级失败，请重新升级！</source>
        <translation>Sorry, the upgrade failed. Please upgrade again!</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>Upgrade failed</translation>
    </message>
    <message>
        <source>恭喜你，升级成功了!</source>
        <translation>Congratulations, the upgrade succeeded!</translation>
    </message>
    <message>
        <source>升级成功</source>
        <translation>Upgrade succeeded</translation>
    </message>
    <message>
        <source>端口状态：</source>
        <translation>Port status: </translation>
    </message>
    <message>
        <source>用户指南 - GPS行车安全警示器升级工具</source>
        <translation>User&apos;s guide - GPS Driving Safety Warner Upgrade Tool</translation>
    </message>
    <message>
        <source>多台升级 - GPS行车安全警示器升级工具</source>
        <translation>Several devices - GPS Driving Safety Warner Upgrade Tool</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>电脑</source>
        <translation>PC</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>USB序列号</source>
        <translation>USB serial number</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>失败类型</source>
        <translation>Failure</translation>
    </message>
    <message>
        <source>升级前版本</source>
        <translation>Version before</translation>
    </message>
    <message>
        <source>升级后版本</source>
        <translation>Version after</translation>
    </message>
    <message>
        <source>停在数据段</source>
        <translation>Stopped in section</translation>
    </message>
    <message>
        <source>停在块</source>
        <translation>Stopped at block</translation>
    </message>
    <message>
        <source>已确认字节数</source>
        <translation>Bytes acknowledged</translation>
    </message>
    <message>
        <source>已确认块数</source>
        <translation>Blocks acknowledged</translation>
    </message>
    <message>
        <source>重发次数</source>
        <translation>Resends</translation>
    </message>
    <message>
        <source>用时（秒）</source>
        <translation>Seconds</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Cause</translation>
    </message>
    <message>
        <source>升级文件</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>升级文件版本</source>
        <translation>Package version</translation>
    </message>
    <message>
        <source>升级文件SHA-256</source>
        <translation>Package SHA-256</translation>
    </message>
    <message>
        <source>已是最新版本</source>
        <translation>Up to date</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>已拔出</source>
        <translation>Unplugged</translation>
    </message>
    <message>
        <source>设备无法连线</source>
        <translation>Device not reached</translation>
    </message>
    <message>
        <source>设备没有响应</source>
        <translation>Device did not answer</translation>
    </message>
    <message>
        <source>设备拒收数据</source>
        <translation>Device refused the data</translation>
    </message>
    <message>
        <source>串口线被拔出</source>
        <translation>Serial cable pulled</translation>
    </message>
    <message>
        <source>SHA-256：%1</source>
        <translation>SHA-256: %1</translation>
    </message>
    <message numerus="yes">
        <source>目前暂存 %n 台设备的结果，能写入时依次写入。</source>
        <translation>
            <numerusform>The result of %n device waits; it is written as soon as the record can be written.</numerusform>
            <numerusform>The results of %n devices wait; they are written as soon as the record can be written.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>记录文件 %1 仍无法写入（%2）。以下 %n 台设备的结果没有记入记录，请另行记下（详细信息中每台一行）。</source>
        <translation>
            <numerusform>The record %1 still cannot be written (%2). The result of the %n device below is not in the record: note it elsewhere (in the details).</numerusform>
            <numerusform>The record %1 still cannot be written (%2). The results of the %n devices below are not in the record: note them elsewhere (one line each in the details).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还有 %n 台设备正在升级。现在关闭会中断升级，这些设备需要重新升级。确定要关闭吗？</source>
        <translation>
            <numerusform>%n device is still being upgraded. Closing now interrupts it, and it must be upgraded again. Close anyway?</numerusform>
            <numerusform>%n devices are still being upgraded. Closing now interrupts them, and they must be upgraded again. Close anyway?</numerusform>
        </translation>
    </message>
    <message>
        <source>正在升级设备，请等待完成</source>
        <translation>Upgrading a device; please wait until it is done</translation>
    </message>
    <message>
        <source>继续升级</source>
        <translation>Continue the upgrade</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>%1（%2）<byte value="xd"/>
</source>
        <translation>%1 (%2)<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>没有应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>没有这个串口</source>
        <translation>no such port</translation>
    </message>
    <message>
        <source>被其他程序占用：%1</source>
        <translation>busy, in use by %1</translation>
    </message>
    <message>
        <source>被其他程序占用</source>
        <translation>busy, another program has it open</translation>
    </message>
    <message>
        <source>没有访问权限。%1</source>
        <translation>no permission: %1</translation>
    </message>
    <message>
        <source>无法打开</source>
        <translation>cannot be opened</translation>
    </message>
    <message>
        <source>电脑上没有串口：请插好 USB 串口线，并确认已装好驱动</source>
        <translation>This computer has no serial port: plug the USB-serial cable in and make sure its driver is installed</translation>
    </message>
    <message>
        <source>%1上的设备对%2发送 4 次都没有应答</source>
        <translation>%1: no answer to %2 after 4 transmissions</translation>
    </message>
    <message>
        <source>%1上的设备 4 次拒收%2</source>
        <translation>%1: the device refused %2 four times</translation>
    </message>
    <message>
        <source>%1在%2时断开：串口线或 USB 转串口适配器被拔出</source>
        <translation>%1 went away during %2: the serial cable or the USB-serial adapter was pulled out</translation>
    </message>
    <message>
        <source>%1在%2时被停止</source>
        <translation>%1 was stopped during %2</translation>
    </message>
    <message>
        <source>升级文件的签名没有经过检查</source>
        <translation>the package&apos;s signature was not checked</translation>
    </message>
    <message>
        <source>本机已安装受信任的密钥，只接受带签名的升级文件，但没有找到签名文件 %1</source>
        <translation>a trusted key is installed and the package is not signed: %1 is missing</translation>
    </message>
    <message>
        <source>签名文件 %1 无法读取或已损坏（%2）</source>
        <translation>the signature %1 cannot be read: %2</translation>
    </message>
    <message>
        <source>签名所用的密钥（ID %1）不是本机受信任的密钥</source>
        <translation>signed with key %1, which is not a trusted key here</translation>
    </message>
    <message>
        <source>升级文件的签名不符，文件可能被改动过</source>
        <translation>the signature does not match the package: the file may have been changed</translation>
    </message>
    <message>
        <source>签名中的可信注释被改动过，签名文件 %1 不可信</source>
        <translation>the trusted comment of %1 was changed after signing</translation>
    </message>
    <message>
        <source>未通过签名验证</source>
        <translation>Refused by the signature check</translation>
    </message>
    <message>
        <source>只有 root 能打开 %1：请以 root 身份运行（sudo），或用 udev 规则（如 waypatch 软件包的 60-waypatch.rules）把它交给 dialout 组</source>
        <translation>only root may open %1: run as root (sudo), or give it to group dialout with a udev rule such as the waypatch package&apos;s 60-waypatch.rules</translation>
    </message>
    <message>
        <source>它所属的组 %1 也不能读写它：sudo chmod g+rw %2</source>
        <translation>its group %1 may not read and write it either: sudo chmod g+rw %2</translation>
    </message>
    <message>
        <source>您已在 %1 组中，却仍被拒绝：请用 getfacl %2 查看它的访问控制列表</source>
        <translation>you are in group %1 and still refused: look at the access list with getfacl %2</translation>
    </message>
    <message>
        <source>您是在这次登录之后才加入 %1 组的：请注销后重新登录（或在终端里运行 newgrp %1）</source>
        <translation>you were added to group %1 after this login began: log out and in again (or run newgrp %1 in this shell)</translation>
    </message>
    <message>
        <source>请把当前用户加入 %1 组（sudo usermod -aG %1 $USER），然后注销并重新登录</source>
        <translation>Add this user to group %1 (sudo usermod -aG %1 $USER), then log out and in again</translation>
    </message>
    <message>
        <source>注意：升级文件比文件头所写的短 %1 字节，可能没有下载完整；缺少的部分将以 FF 填充发送。</source>
        <translation>Note: the package is %1 bytes shorter than its header says; it may not have been downloaded whole. The missing part is sent as FF.</translation>
    </message>
    <message>
        <source>%1 没有安装驱动程序（设备管理器中带黄色感叹号，代码 28）。请安装 %2 驱动程序后重新插上。</source>
        <translation>%1 has no driver (a yellow exclamation mark in Device Manager, code 28). Install the %2 driver, then plug it in again.</translation>
    </message>
    <message>
        <source>%1 无法启动（设备管理器中带黄色感叹号，代码 10）：新版驱动程序不支持这块旧款或仿制的 PL2303 芯片。请从 Prolific 官网（www.prolific.com.tw）下载适合它的驱动程序，或换一根 CH340、CP210x 或 FTDI 芯片的线。</source>
        <translation>%1 cannot start (a yellow exclamation mark in Device Manager, code 10): the current driver does not support this old or imitation PL2303 chip. Download a driver for it from Prolific&apos;s site (www.prolific.com.tw), or use a cable with a CH340, CP210x or FTDI chip.</translation>
    </message>
    <message>
        <source>%1 无法启动（设备管理器中带黄色感叹号，代码 10）。请重新插上；仍然如此时，重新安装 %2 驱动程序。</source>
        <translation>%1 cannot start (a yellow exclamation mark in Device Manager, code 10). Plug it in again; if it stays so, install the %2 driver again.</translation>
    </message>
    <message>
        <source>%1 已被禁用（设备管理器中带向下的箭头，代码 22）。请在设备管理器中右键点击它，选择“启用设备”。</source>
        <translation>%1 is disabled (a down arrow in Device Manager, code 22). In Device Manager, right-click it and choose &quot;Enable device&quot;.</translation>
    </message>
    <message>
        <source>%1 的驱动程序被 Windows 阻止（设备管理器中带黄色感叹号，代码 %2）。请从芯片厂商的官网下载并安装新版 %3 驱动程序。</source>
        <translation>Windows blocked the driver of %1 (a yellow exclamation mark in Device Manager, code %2). Download and install the current %3 driver from the chip maker&apos;s site.</translation>
    </message>
    <message>
        <source>%1 不能正常工作（设备管理器中带黄色感叹号，代码 %2）。请重新插上；仍然如此时，重新安装 %3 驱动程序。</source>
        <translation>%1 does not work (a yellow exclamation mark in Device Manager, code %2). Plug it in again; if it stays so, install the %3 driver again.</translation>
    </message>
    <message>
        <source>%1 没有串口号。请重新插上；仍然如此时，重新安装 %2 驱动程序。</source>
        <translation>%1 has no COM port. Plug it in again; if it stays so, install the %2 driver again.</translation>
    </message>
    <message>
        <source>电脑上没有插 USB 转串口线（设备管理器中没有 USB 转串口适配器）。请插好线后再试。</source>
        <translation>there is no serial port to try, and no USB-serial adapter is plugged in (Device Manager lists none): plug the cable in and try again</translation>
    </message>
    <message>
        <source>%1 没有应答：这是电脑自带的串口，电脑上没有插 USB 转串口线。请插好线后再试。</source>
        <translation>no device answered on %1, the computer&apos;s own serial port, and no USB-serial adapter is plugged in: plug the cable in and try again</translation>
    </message>
    <message>
        <source>被其他程序占用：请关闭正在使用它的程序（如串口调试助手、手机助手）后再试</source>
        <translation>busy, another program has it open: close it (a serial terminal, a phone suite, another upgrade tool) and try again</translation>
    </message>
    <message>
        <source>已验证：%1</source>
        <translation>Verified: %1</translation>
    </message>
    <message>
        <source>未验证来源</source>
        <translation>Origin not verified</translation>
    </message>
    <message>
        <source>COM%1（%2）</source>
        <translation>COM%1 (%2)</translation>
    </message>
    <message>
        <source>设备已应答</source>
        <translation>the device answered</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1（进程 %2）</source>
        <translation>%1 (process %2)</translation>
    </message>
    <message>
        <source>检查更新(&amp;U)</source>
        <translation>Check for updates(&amp;U)</translation>
    </message>
    <message>
        <source>更新设置(&amp;O)...</source>
        <translation>Update settings(&amp;O)...</translation>
    </message>
    <message>
        <source>有新的升级文件 %1（%2）</source>
        <translation>New package %1 (%2)</translation>
    </message>
    <message>
        <source>有新的升级文件 %1</source>
        <translation>New package %1</translation>
    </message>
    <message>
        <source>下载并选用</source>
        <translation>Download and use</translation>
    </message>
    <message>
        <source>选用</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>切换到新版本</source>
        <translation>Switch to it</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在检查更新…</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>正在下载 %1…</source>
        <translation>Downloading %1…</translation>
    </message>
    <message>
        <source>已选用更新源的最新升级文件 %1</source>
        <translation>Now using the feed&apos;s latest package, %1</translation>
    </message>
    <message>
        <source>更新源的最新升级文件是 %1，已选用</source>
        <translation>The feed&apos;s latest package is %1, already in use</translation>
    </message>
    <message>
        <source>更新源没有比所选的更新的升级文件（最新为 %1）</source>
        <translation>The feed has no package newer than the one chosen (latest: %1)</translation>
    </message>
    <message>
        <source>暂时无法连接更新源，可稍后用“检查更新”再试</source>
        <translation>The update feed cannot be reached now; try &quot;Check for updates&quot; again later</translation>
    </message>
    <message>
        <source>更新未完成：%1</source>
        <translation>Update not done: %1</translation>
    </message>
    <message>
        <source>下载的升级文件未能选用，仍使用原来的升级文件</source>
        <translation>The package downloaded could not be used; the one chosen before stays</translation>
    </message>
    <message>
        <source>更新设置</source>
        <translation>Update settings</translation>
    </message>
    <message>
        <source>更新源地址：</source>
        <translation>Feed address:</translation>
    </message>
    <message>
        <source>供应商提供的地址：网址（http:// 或 https://）或文件夹。留空则不检查更新。每天最多自动检查一次。</source>
        <translation>The address your vendor gave: a web address (http:// or https://) or a folder. Leave it empty to check for no updates. Checked by itself at most once a day.</translation>
    </message>
    <message>
        <source>未填写时使用供应商安装的地址：%1</source>
        <translation>When empty, the address the vendor installed is used: %1</translation>
    </message>
    <message>
        <source>更新设置无法保存到 %1</source>
        <translation>The update settings cannot be saved to %1</translation>
    </message>
    <message>
        <source>环境变量 WAYPATCH_FEED 已指定地址，它优先于这里的设置：%1</source>
        <translation>The environment variable WAYPATCH_FEED gives an address, which comes before this setting: %1</translation>
    </message>
    <message>
        <source>没有设置更新源：请在“更新设置”里填写供应商提供的地址</source>
        <translation>No update feed is set: enter the address your vendor gave in &quot;Update settings&quot;</translation>
    </message>
    <message>
        <source>更新源地址无法使用：%1</source>
        <translation>The feed address cannot be used: %1</translation>
    </message>
    <message>
        <source>无法连接更新源（%1），请检查网络后再试</source>
        <translation>The update feed cannot be reached (%1); check the network and try again</translation>
    </message>
    <message>
        <source>更新源上没有这个文件：%1</source>
        <translation>The feed has no such file: %1</translation>
    </message>
    <message>
        <source>本机没有安装受信任的密钥，无法验证更新源：请先安装供应商的公钥（.pub 文件）</source>
        <translation>No trusted key is installed on this PC, so the feed cannot be verified: install the vendor&apos;s public key (.pub file) first</translation>
    </message>
    <message>
        <source>更新源的列表超过 1 MiB，已拒绝：%1</source>
        <translation>The feed&apos;s list is larger than 1 MiB, refused: %1</translation>
    </message>
    <message>
        <source>签名文件超过 4 KiB，已拒绝：%1</source>
        <translation>The signature file is larger than 4 KiB, refused: %1</translation>
    </message>
    <message>
        <source>更新源的列表没有签名（缺少 %1），已拒绝</source>
        <translation>The feed&apos;s list is not signed (%1 is missing), refused</translation>
    </message>
    <message>
        <source>更新源列表的签名无法读取或已损坏</source>
        <translation>The signature of the feed&apos;s list cannot be read or is damaged</translation>
    </message>
    <message>
        <source>更新源的列表由密钥（ID %1）签名，它不是本机受信任的密钥</source>
        <translation>The feed&apos;s list is signed with a key (ID %1) that is not trusted on this PC</translation>
    </message>
    <message>
        <source>更新源列表的签名不符，列表可能被改动过</source>
        <translation>The feed&apos;s list does not match its signature: the list may have been changed</translation>
    </message>
    <message>
        <source>更新源列表签名中的可信注释被改动过</source>
        <translation>The trusted comment of the feed&apos;s signature was changed</translation>
    </message>
    <message>
        <source>更新源的列表已签名，但内容无法读取（%1）</source>
        <translation>The feed&apos;s list is signed, but its contents cannot be read (%1)</translation>
    </message>
    <message>
        <source>更新源列表的格式（%1）不是本程序能读的格式 1，请更新本程序</source>
        <translation>The feed&apos;s list is of format %1, not format 1 that this program reads: please update this program</translation>
    </message>
    <message>
        <source>更新源的列表（序号 %1）比本机已接受过的（序号 %2）旧，可能是旧的副本，已拒绝</source>
        <translation>The feed&apos;s list (sequence %1) is older than one this PC accepted before (sequence %2): maybe an old copy, refused</translation>
    </message>
    <message>
        <source>更新源的列表已于 %1 过期，可能是没有更新的旧副本，已拒绝</source>
        <translation>The feed&apos;s list expired on %1: maybe an old copy that was not renewed, refused</translation>
    </message>
    <message>
        <source>更新源列表的有效期（至 %1）超过 90 天，已拒绝</source>
        <translation>The feed&apos;s list is valid until %1, more than 90 days ahead: refused</translation>
    </message>
    <message>
        <source>更新源的列表里没有升级文件</source>
        <translation>The feed&apos;s list has no package</translation>
    </message>
    <message>
        <source>下载的升级文件比列表所写的 %1 字节长，已拒绝</source>
        <translation>The package downloaded is longer than the %1 bytes the list gives: refused</translation>
    </message>
    <message>
        <source>下载的升级文件大小（%2 字节）与列表所写的（%1 字节）不符，已删除</source>
        <translation>The package downloaded has %2 bytes, not the %1 bytes the list gives: deleted</translation>
    </message>
    <message>
        <source>下载的升级文件的 SHA-256 与列表所写的不符，已删除</source>
        <translation>The package downloaded does not have the SHA-256 the list gives: deleted</translation>
    </message>
    <message>
        <source>下载的升级文件未通过签名验证：%1</source>
        <translation>The package downloaded failed its signature check: %1</translation>
    </message>
    <message>
        <source>下载的文件不是升级文件（%1）</source>
        <translation>The file downloaded is not a package (%1)</translation>
    </message>
    <message>
        <source>下载的升级文件的版本（%2）与列表所写的（%1）不符，已删除</source>
        <translation>The package downloaded is version %2, not the %1 the list gives: deleted</translation>
    </message>
    <message>
        <source>升级文件库无法写入：%1</source>
        <translation>The package library cannot be written: %1</translation>
    </message>
    <message>
        <source>升级文件库（%1）里还没有下载的升级文件</source>
        <translation>The package library (%1) holds no downloaded package yet</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>%1 秒内没有收到数据</source>
        <translation>no byte came for %1 s</translation>
    </message>
    <message>
        <source>%1 秒内没有应答</source>
        <translation>no answer within %1 s</translation>
    </message>
    <message>
        <source>服务器发来的是另一段（%1）</source>
        <translation>the server sent another range (%1)</translation>
    </message>
    <message>
        <source>声明了 %1 字节</source>
        <translation>%1 bytes announced</translation>
    </message>
    <message>
        <source>内容超过了 %1 字节</source>
        <translation>the body goes on past %1 bytes</translation>
    </message>
    <message>
        <source>连接在收到 %2 字节中的 %1 字节后关闭</source>
        <translation>the connection closed after %1 of %2 bytes</translation>
    </message>
    <message>
        <source>没有这个文件</source>
        <translation>no such file</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>文件超过了 %1 字节</source>
        <translation>the file goes on past %1 bytes</translation>
    </message>
    <message>
        <source>不是 UTF-8 编码</source>
        <translation>not UTF-8</translation>
    </message>
    <message>
        <source>%1（第 %2 字节）</source>
        <translation>%1 at byte %2</translation>
    </message>
    <message>
        <source>不是 JSON 对象</source>
        <translation>not a JSON object</translation>
    </message>
    <message>
        <source>format 不是 %1</source>
        <translation>format is not %1</translation>
    </message>
    <message>
        <source>sequence 不是 0 到 2^53 之间的整数</source>
        <translation>sequence is not a whole number from 0 to 2^53</translation>
    </message>
    <message>
        <source>%1 不是 2026-12-20T08:00:00Z 这样的时间</source>
        <translation>%1 is not a time such as 2026-12-20T08:00:00Z</translation>
    </message>
    <message>
        <source>packages 不是列表</source>
        <translation>packages is not a list</translation>
    </message>
    <message>
        <source>%1 不是对象</source>
        <translation>%1 is not an object</translation>
    </message>
    <message>
        <source>%1.version 不是文本</source>
        <translation>%1.version is not a text</translation>
    </message>
    <message>
        <source>%1.file 不是单纯的文件名</source>
        <translation>%1.file is not a plain file name</translation>
    </message>
    <message>
        <source>%1.size 不是 1 到 %2 之间的整数</source>
        <translation>%1.size is not a whole number from 1 to %2</translation>
    </message>
    <message>
        <source>%1.sha256 不是 64 位十六进制数</source>
        <translation>%1.sha256 is not 64 hexadecimal digits</translation>
    </message>
    <message>
        <source>%1.%2 不是文本</source>
        <translation>%1.%2 is not a text</translation>
    </message>
    <message>
        <source>地址是空的</source>
        <translation>the address is empty</translation>
    </message>
    <message>
        <source>%1 不是有效的网址</source>
        <translation>%1 is not a valid URL</translation>
    </message>
    <message>
        <source>%1 没有写服务器</source>
        <translation>%1 names no server</translation>
    </message>
    <message>
        <source>%1 带有用户名或密码，更新源不需要</source>
        <translation>%1 carries a user name or password; a feed needs none</translation>
    </message>
    <message>
        <source>%1 不是 http、https 或 file 地址</source>
        <translation>%1 is not an http, https or file address</translation>
    </message>
    <message>
        <source>%1 超过 %2 字节</source>
        <translation>%1 is longer than %2 bytes</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 无法创建</source>
        <translation>%1 cannot be made</translation>
    </message>
    <message>
        <source>%1 被另一个程序锁定</source>
        <translation>%1 is locked by another program</translation>
    </message>
    <message>
        <source>%1 里没有可用的文件名</source>
        <translation>no free name for the package in %1</translation>
    </message>
    <message>
        <source>%1 无法移入升级文件库</source>
        <translation>%1 cannot be moved into the library</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>%1：服务器说没有改动，但本机没有保存副本</source>
        <translation>%1: not modified, but no copy is held</translation>
    </message>
    <message>
        <source>不是 minisign 签名</source>
        <translation>not a minisign signature</translation>
    </message>
    <message>
        <source>旧式签名（minisign -l）只能验证不超过 %1 字节的列表，请用 minisign 的默认方式签名</source>
        <translation>a legacy signature (minisign -l) can be checked on lists of at most %1 bytes; sign it with minisign&apos;s default</translation>
    </message>
    <message>
        <source>%1 不存在</source>
        <translation>%1 is not there</translation>
    </message>
    <message>
        <source>比文件头还短</source>
        <translation>shorter than its header</translation>
    </message>
    <message>
        <source>文件头不可能正确</source>
        <translation>its header cannot be right</translation>
    </message>
    <message>
        <source>%1：没有这个文件</source>
        <translation>%1: no such file</translation>
    </message>
    <message>
        <source>%1：是文件夹，不是升级文件</source>
        <translation>%1: is a folder, not a package file</translation>
    </message>
    <message>
        <source>%1：无法读取：%2</source>
        <translation>%1: cannot be read: %2</translation>
    </message>
    <message>
        <source>%1：只有 %2 字节，比 %3 字节的文件头还短</source>
        <translation>%1: %2 bytes, shorter than the %3-byte header</translation>
    </message>
    <message>
        <source>%1：文件头不可能是对的：%2</source>
        <translation>%1: the header cannot be right: %2</translation>
    </message>
    <message>
        <source>%1位于偏移 %2，长 %3 字节，超出了 2^31</source>
        <translation>%1 at offset %2, %3 bytes, reaches past 2^31</translation>
    </message>
    <message>
        <source>%1：无法使用</source>
        <translation>%1: cannot be used</translation>
    </message>
    <message>
        <source>没有可以尝试的串口（见 waypatch-cli ports，或用 -p 给出一个）</source>
        <translation>there is no serial port to try (see waypatch-cli ports, or give one with -p)</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CAboutDialog</name>
    <message>
        <source>关于 Waypatch</source>
        <translation>About Waypatch</translation>
    </message>
    <message>
        <source>Waypatch 1.0 版</source>
        <translation>Waypatch version 1.0</translation>
    </message>
    <message>
        <source>按原样提供，不作任何担保</source>
        <translation>Provided as is, without any warranty</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CDayChart</name>
    <message>
        <source>今天：%1</source>
        <translation>Today: %1</translation>
    </message>
    <message>
        <source>&#x3000;</source>
        <translation>   </translation>
    </message>
    <message>
        <source>今天：</source>
        <translation>Today:</translation>
    </message>
    <message>
        <source>%1 台/时</source>
        <translation>%1 per hour</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CExportDialog</name>
    <message>
        <source>导出记录</source>
        <translation>Export the record</translation>
    </message>
    <message>
        <source>日期：从</source>
        <translation>Days: from</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>一并导出其他电脑的记录文件夹（可选）：</source>
        <translation>Other PCs&apos; record folders to export with it (optional):</translation>
    </message>
    <message>
        <source>添加文件夹…</source>
        <translation>Add folder…</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>同一条记录出现在几个文件夹中时只算一次。</source>
        <translation>A record found in several folders counts once.</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>选择其他电脑的记录文件夹</source>
        <translation>Choose another PC&apos;s record folder</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CPortTile</name>
    <message>
        <source>升级成功</source>
        <translation>Upgrade succeeded</translation>
    </message>
    <message>
        <source>已是最新版本</source>
        <translation>Up to date</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>Upgrade failed</translation>
    </message>
    <message>
        <source>等待设备（上次：%1）</source>
        <translation>Waiting for a device (last: %1)</translation>
    </message>
    <message>
        <source>等待设备</source>
        <translation>Waiting for a device</translation>
    </message>
    <message>
        <source>设备已插入</source>
        <translation>Device plugged in</translation>
    </message>
    <message>
        <source>设备已插入，请选择升级文件</source>
        <translation>Device plugged in; choose a package</translation>
    </message>
    <message>
        <source>连线中</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>正在更新GPS数据</source>
        <translation>Updating the GPS data</translation>
    </message>
    <message>
        <source>正在更新程序数据</source>
        <translation>Updating the program data</translation>
    </message>
    <message>
        <source>已拔出（%1）</source>
        <translation>Unplugged (%1)</translation>
    </message>
    <message>
        <source>已拔出</source>
        <translation>Unplugged</translation>
    </message>
    <message>
        <source>版本：%1 → %2</source>
        <translation>Version: %1 → %2</translation>
    </message>
    <message>
        <source>%1 第 %2/%3 块</source>
        <translation>%1, block %2/%3</translation>
    </message>
    <message>
        <source>用时 %1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Cause: %1</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>再次升级</source>
        <translation>Again</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CStationWindow</name>
    <message>
        <source>记录文件：%1</source>
        <translation>Record: %1</translation>
    </message>
    <message>
        <source>选择升级文件</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <source>尚未选择升级文件</source>
        <translation>No package chosen yet</translation>
    </message>
    <message>
        <source>插上即升级</source>
        <translation>Upgrade when plugged in</translation>
    </message>
    <message>
        <source>全部开始</source>
        <translation>Start all</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>本批要升级的台数；0 为不限</source>
        <translation>Devices to upgrade in this batch; 0 for no limit</translation>
    </message>
    <message>
        <source>打开记录</source>
        <translation>Open record</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>本批</source>
        <translation>Batch</translation>
    </message>
    <message>
        <source>台</source>
        <translation>devices</translation>
    </message>
    <message>
        <source>%1

原因：%2</source>
        <translation>%1

Cause: %2</translation>
    </message>
    <message>
        <source>版本：%1</source>
        <translation>Version: %1</translation>
    </message>
    <message>
        <source>SHA-256：%1</source>
        <translation>SHA-256: %1</translation>
    </message>
    <message>
        <source>请先点击&quot;选择升级文件&quot;按钮读取升级文件</source>
        <translation>First click &quot;Choose file&quot; to read an upgrade package</translation>
    </message>
    <message>
        <source>成功 %1&#x3000;失败 %2&#x3000;已是最新 %3&#x3000;进行中 %4</source>
        <translation>Upgraded %1   Failed %2   Up to date %3   Running %4</translation>
    </message>
    <message>
        <source>本批已完成</source>
        <translation>Batch done</translation>
    </message>
    <message numerus="yes">
        <source>还剩 %n 台</source>
        <translation>
            <numerusform>%n device to go</numerusform>
            <numerusform>%n devices to go</numerusform>
        </translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>%1至%2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>导出记录</source>
        <translation>Export the record</translation>
    </message>
    <message>
        <source>CSV 表格 (*.csv)</source>
        <translation>CSV table (*.csv)</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CTrustLabel</name>
    <message>
        <source>%1
可信注释：%2
密钥 ID：%3
密钥指纹（SHA-256）：%4</source>
        <translation>%1
Trusted comment: %2
Key ID: %3
Key fingerprint (SHA-256): %4</translation>
    </message>
    <message>
        <source>本机没有安装受信任的密钥，不检查升级文件的签名</source>
        <translation>No trusted key is installed on this PC: packages&apos; signatures are not checked</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CWorkplaceFields</name>
    <message>
        <source>记录中这台电脑的名称；不填时用电脑名</source>
        <translation>This PC&apos;s name in the record; left empty, the computer&apos;s own</translation>
    </message>
    <message>
        <source>记录中的操作员</source>
        <translation>The operator in the record</translation>
    </message>
    <message>
        <source>电脑</source>
        <translation>PC</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>Operator</translation>
    </message>
</context>
</TS>
