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
        <translation>Choose package</translation>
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
        <source>目前暂存 %1 台设备的结果，能写入时依次写入。</source>
        <translation>The results of %1 devices wait; they are written as soon as the record can be written.</translation>
    </message>
    <message>
        <source>记录文件 %1 仍无法写入（%2）。以下 %3 台设备的结果没有记入记录，请另行记下（详细信息中每台一行）。</source>
        <translation>The record %1 still cannot be written (%2). The results of the %3 devices below are not in the record: note them elsewhere (one line each in the details).</translation>
    </message>
    <message>
        <source>无法导出到 %1：%2</source>
        <translation>Cannot export to %1: %2</translation>
    </message>
    <message>
        <source>还有 %1 台设备正在升级。现在关闭会中断升级，这些设备需要重新升级。确定要关闭吗？</source>
        <translation>%1 devices are still being upgraded. Closing now interrupts them, and they must be upgraded again. Close anyway?</translation>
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
        <translation>Click &quot;Choose package&quot; to read an upgrade package<byte value="xd"/>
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
</context>
</TS>
