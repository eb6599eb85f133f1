<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="zh_CN">
<context>
    <name>waypatch</name>
    <message>
        <source>GPS道路安全警示系统</source>
        <translation>GPS道路安全警示系統</translation>
    </message>
    <message>
        <source>关于 Waypatch(&amp;A)...</source>
        <translation>關於 Waypatch(&amp;A)...</translation>
    </message>
    <message>
        <source>帮助(&amp;H)	F1</source>
        <translation>說明(&amp;H)	F1</translation>
    </message>
    <message>
        <source>多台升级(&amp;S)...</source>
        <translation>多台升級(&amp;S)...</translation>
    </message>
    <message>
        <source>原因：%1<byte value="xd"/>
</source>
        <translation>原因：%1<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设备版本：</source>
        <translation>裝置版本：</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>版本資訊</translation>
    </message>
    <message>
        <source>最新版本：</source>
        <translation>最新版本：</translation>
    </message>
    <message>
        <source>更新进度</source>
        <translation>更新進度</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>升級</translation>
    </message>
    <message>
        <source>选择升级文件</source>
        <translation>選擇升級檔案</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>跟隨系統</translation>
    </message>
    <message>
        <source>%1 上的设备刚刚已升级成功。确定要再升级一次吗？</source>
        <translation>%1 上的裝置剛剛已升級成功。確定要再升級一次嗎？</translation>
    </message>
    <message>
        <source>记录文件 %1 无法写入（%2）。在它能写入之前，不会开始新的升级；已完成的结果暂存在内存中。</source>
        <translation>記錄檔案 %1 無法寫入（%2）。在它能寫入之前，不會開始新的升級；已完成的結果暫存在記憶體中。</translation>
    </message>
    <message>
        <source>无法导出到 %1：%2</source>
        <translation>無法匯出到 %1：%2</translation>
    </message>
    <message>
        <source>找不到用户指南：它应在程序所在的文件夹里（guide 文件夹）。请重新安装本程序。</source>
        <translation>找不到使用者指南：它應在程式所在的資料夾裡（guide 資料夾）。請重新安裝本程式。</translation>
    </message>
    <message>
        <source>找不到所给的串口：%1</source>
        <translation>找不到所給的序列埠：%1</translation>
    </message>
    <message>
        <source>无法打开串口 %1：%2<byte value="xd"/>
</source>
        <translation>無法開啟序列埠 %1：%2<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在升级，现在退出会使设备无法正常工作。确定要退出吗？</source>
        <translation>正在升級，現在結束會使裝置無法正常工作。確定要結束嗎？</translation>
    </message>
    <message>
        <source>%1 后面缺少参数</source>
        <translation>%1 後面缺少參數</translation>
    </message>
    <message>
        <source>只能给出一个升级文件：%1</source>
        <translation>只能給出一個升級檔案：%1</translation>
    </message>
    <message>
        <source>无法识别的参数：%1</source>
        <translation>無法識別的參數：%1</translation>
    </message>
    <message>
        <source>--auto、--record 和 -p 只用于多台升级（--station）</source>
        <translation>--auto、--record 和 -p 只用於多台升級（--station）</translation>
    </message>
    <message>
        <source>GPS行车安全警示器升级工具</source>
        <translation>GPS行車安全警示器升級工具</translation>
    </message>
    <message>
        <source>请点击&quot;选择升级文件&quot;按钮读取升级文件<byte value="xd"/>
</source>
        <translation>請點選「選擇升級檔案」按鈕讀取升級檔案<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请点击&quot;升级&quot;按钮开始升级<byte value="xd"/>
</source>
        <translation>請點選「升級」按鈕開始升級<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>压缩文件(*.dat)|*.dat|压缩文件(*.rar)|*.rar|压缩文件(*.pkg)|*.pkg|所有文件(*.*)|*.*|</source>
        <translation>壓縮檔案(*.dat)|*.dat|壓縮檔案(*.rar)|*.rar|壓縮檔案(*.pkg)|*.pkg|所有檔案(*.*)|*.*|</translation>
    </message>
    <message>
        <source>打开升级文件失败！</source>
        <translation>開啟升級檔案失敗！</translation>
    </message>
    <message>
        <source>选择的文件太小，不是升级文件！</source>
        <translation>選擇的檔案太小，不是升級檔案！</translation>
    </message>
    <message>
        <source>升级文件已损坏，不是有效的升级文件！</source>
        <translation>升級檔案已損壞，不是有效的升級檔案！</translation>
    </message>
    <message>
        <source>升级文件没有签名，不能使用！</source>
        <translation>升級檔案沒有簽章，不能使用！</translation>
    </message>
    <message>
        <source>升级文件的签名无法读取，不能使用！</source>
        <translation>升級檔案的簽章無法讀取，不能使用！</translation>
    </message>
    <message>
        <source>升级文件不是由受信任的密钥签名的，不能使用！</source>
        <translation>升級檔案不是由受信任的金鑰簽章的，不能使用！</translation>
    </message>
    <message>
        <source>升级文件的签名不符，不能使用！</source>
        <translation>升級檔案的簽章不符，不能使用！</translation>
    </message>
    <message>
        <source>升级文件签名中的可信注释被改动过，不能使用！</source>
        <translation>升級檔案簽章中的可信註解被改動過，不能使用！</translation>
    </message>
    <message>
        <source>正在升级，请等待升级结束后再选择升级文件！</source>
        <translation>正在升級，請等待升級結束後再選擇升級檔案！</translation>
    </message>
    <message>
        <source>您的设备数据是最新版本，无需升级</source>
        <translation>您的裝置資料是最新版本，無需升級</translation>
    </message>
    <message>
        <source>设备数据是最新版本</source>
        <translation>裝置資料是最新版本</translation>
    </message>
    <message>
        <source>设备数据是最新版本<byte value="xd"/>
</source>
        <translation>裝置資料是最新版本<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>对不起，设备无法连线，请检查!</source>
        <translation>對不起，裝置無法連線，請檢查!</translation>
    </message>
    <message>
        <source>设备无法连线，请检查!</source>
        <translation>裝置無法連線，請檢查!</translation>
    </message>
    <message>
        <source>设备无法连线<byte value="xd"/>
</source>
        <translation>裝置無法連線<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>设备连线中...<byte value="xd"/>
</source>
        <translation>裝置連線中...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在更新程序数据...<byte value="xd"/>
</source>
        <translation>正在更新程式資料...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>正在更新GPS数据...<byte value="xd"/>
</source>
        <translation>正在更新GPS資料...<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>串口 %1 已断开，升级停在%2%3<byte value="xd"/>
</source>
        <translation>序列埠 %1 已斷開，升級停在%2%3<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation>（%1）</translation>
    </message>
    <message>
        <source>%1第 %2/%3 块</source>
        <translation>%1第 %2/%3 塊</translation>
    </message>
    <message>
        <source>版本查询</source>
        <translation>版本查詢</translation>
    </message>
    <message>
        <source>程序数据</source>
        <translation>程式資料</translation>
    </message>
    <message>
        <source>GPS数据</source>
        <translation>GPS資料</translation>
    </message>
    <message>
        <source>对不起，设备没有响应，请重新升级！</source>
        <translation>對不起，裝置沒有回應，請重新升級！</translation>
    </message>
    <message>
        <source>设备没有响应<byte value="xd"/>
</source>
        <translation>裝置沒有回應<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>对不起，升级失败，请重新升级！</source>
        <translation>對不起，升級失敗，請重新升級！</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>升級失敗</translation>
    </message>
    <message>
        <source>恭喜你，升级成功了!</source>
        <translation>恭喜你，升級成功了!</translation>
    </message>
    <message>
        <source>升级成功</source>
        <translation>升級成功</translation>
    </message>
    <message>
        <source>端口状态：</source>
        <translation>連接埠狀態：</translation>
    </message>
    <message>
        <source>用户指南 - GPS行车安全警示器升级工具</source>
        <translation>使用者指南 - GPS行車安全警示器升級工具</translation>
    </message>
    <message>
        <source>多台升级 - GPS行车安全警示器升级工具</source>
        <translation>多台升級 - GPS行車安全警示器升級工具</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>电脑</source>
        <translation>電腦</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>操作員</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>連接埠</translation>
    </message>
    <message>
        <source>USB序列号</source>
        <translation>USB序號</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>結果</translation>
    </message>
    <message>
        <source>失败类型</source>
        <translation>失敗類型</translation>
    </message>
    <message>
        <source>升级前版本</source>
        <translation>升級前版本</translation>
    </message>
    <message>
        <source>升级后版本</source>
        <translation>升級後版本</translation>
    </message>
    <message>
        <source>停在数据段</source>
        <translation>停在資料區段</translation>
    </message>
    <message>
        <source>停在块</source>
        <translation>停在塊</translation>
    </message>
    <message>
        <source>已确认字节数</source>
        <translation>已確認位元組數</translation>
    </message>
    <message>
        <source>已确认块数</source>
        <translation>已確認塊數</translation>
    </message>
    <message>
        <source>重发次数</source>
        <translation>重送次數</translation>
    </message>
    <message>
        <source>用时（秒）</source>
        <translation>耗時（秒）</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>原因</translation>
    </message>
    <message>
        <source>升级文件</source>
        <translation>升級檔案</translation>
    </message>
    <message>
        <source>升级文件版本</source>
        <translation>升級檔案版本</translation>
    </message>
    <message>
        <source>升级文件SHA-256</source>
        <translation>升級檔案SHA-256</translation>
    </message>
    <message>
        <source>已是最新版本</source>
        <translation>已是最新版本</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>已中斷</translation>
    </message>
    <message>
        <source>已拔出</source>
        <translation>已拔出</translation>
    </message>
    <message>
        <source>设备无法连线</source>
        <translation>裝置無法連線</translation>
    </message>
    <message>
        <source>设备没有响应</source>
        <translation>裝置沒有回應</translation>
    </message>
    <message>
        <source>设备拒收数据</source>
        <translation>裝置拒收資料</translation>
    </message>
    <message>
        <source>串口线被拔出</source>
        <translation>序列埠線被拔出</translation>
    </message>
    <message>
        <source>SHA-256：%1</source>
        <translation>SHA-256：%1</translation>
    </message>
    <message numerus="yes">
        <source>目前暂存 %n 台设备的结果，能写入时依次写入。</source>
        <translation>
            <numerusform>目前暫存 %n 台裝置的結果，能寫入時依次寫入。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>记录文件 %1 仍无法写入（%2）。以下 %n 台设备的结果没有记入记录，请另行记下（详细信息中每台一行）。</source>
        <translation>
            <numerusform>記錄檔案 %1 仍無法寫入（%2）。以下 %n 台裝置的結果沒有記入記錄，請另行記下（詳細資訊中每台一行）。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还有 %n 台设备正在升级。现在关闭会中断升级，这些设备需要重新升级。确定要关闭吗？</source>
        <translation>
            <numerusform>還有 %n 台裝置正在升級。現在關閉會中斷升級，這些裝置需要重新升級。確定要關閉嗎？</numerusform>
        </translation>
    </message>
    <message>
        <source>正在升级设备，请等待完成</source>
        <translation>正在升級裝置，請等待完成</translation>
    </message>
    <message>
        <source>继续升级</source>
        <translation>繼續升級</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>%1（%2）<byte value="xd"/>
</source>
        <translation>%1（%2）<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>没有应答</source>
        <translation>沒有回應</translation>
    </message>
    <message>
        <source>没有这个串口</source>
        <translation>沒有這個序列埠</translation>
    </message>
    <message>
        <source>被其他程序占用：%1</source>
        <translation>被其他程式佔用：%1</translation>
    </message>
    <message>
        <source>被其他程序占用</source>
        <translation>被其他程式佔用</translation>
    </message>
    <message>
        <source>没有访问权限。%1</source>
        <translation>沒有存取權限。%1</translation>
    </message>
    <message>
        <source>无法打开</source>
        <translation>無法開啟</translation>
    </message>
    <message>
        <source>电脑上没有串口：请插好 USB 串口线，并确认已装好驱动</source>
        <translation>電腦上沒有序列埠：請插好 USB 序列埠線，並確認已裝好驅動程式</translation>
    </message>
    <message>
        <source>%1上的设备对%2发送 4 次都没有应答</source>
        <translation>%1上的裝置對%2傳送 4 次都沒有回應</translation>
    </message>
    <message>
        <source>%1上的设备 4 次拒收%2</source>
        <translation>%1上的裝置 4 次拒收%2</translation>
    </message>
    <message>
        <source>%1在%2时断开：串口线或 USB 转串口适配器被拔出</source>
        <translation>%1在%2時斷開：序列埠線或 USB 轉序列埠轉接器被拔出</translation>
    </message>
    <message>
        <source>%1在%2时被停止</source>
        <translation>%1在%2時被停止</translation>
    </message>
    <message>
        <source>升级文件的签名没有经过检查</source>
        <translation>升級檔案的簽章沒有經過檢查</translation>
    </message>
    <message>
        <source>本机已安装受信任的密钥，只接受带签名的升级文件，但没有找到签名文件 %1</source>
        <translation>本機已安裝受信任的金鑰，只接受帶簽章的升級檔案，但沒有找到簽章檔案 %1</translation>
    </message>
    <message>
        <source>签名文件 %1 无法读取或已损坏（%2）</source>
        <translation>簽章檔案 %1 無法讀取或已損壞（%2）</translation>
    </message>
    <message>
        <source>签名所用的密钥（ID %1）不是本机受信任的密钥</source>
        <translation>簽章所用的金鑰（ID %1）不是本機受信任的金鑰</translation>
    </message>
    <message>
        <source>升级文件的签名不符，文件可能被改动过</source>
        <translation>升級檔案的簽章不符，檔案可能被改動過</translation>
    </message>
    <message>
        <source>签名中的可信注释被改动过，签名文件 %1 不可信</source>
        <translation>簽章中的可信註解被改動過，簽章檔案 %1 不可信</translation>
    </message>
    <message>
        <source>未通过签名验证</source>
        <translation>未通過簽章驗證</translation>
    </message>
    <message>
        <source>只有 root 能打开 %1：请以 root 身份运行（sudo），或用 udev 规则（如 waypatch 软件包的 60-waypatch.rules）把它交给 dialout 组</source>
        <translation>只有 root 能開啟 %1：請以 root 身分執行（sudo），或用 udev 規則（如 waypatch 套件的 60-waypatch.rules）把它交給 dialout 群組</translation>
    </message>
    <message>
        <source>它所属的组 %1 也不能读写它：sudo chmod g+rw %2</source>
        <translation>它所屬的群組 %1 也不能讀寫它：sudo chmod g+rw %2</translation>
    </message>
    <message>
        <source>您已在 %1 组中，却仍被拒绝：请用 getfacl %2 查看它的访问控制列表</source>
        <translation>您已在 %1 群組中，卻仍被拒絕：請用 getfacl %2 檢視它的存取控制清單</translation>
    </message>
    <message>
        <source>您是在这次登录之后才加入 %1 组的：请注销后重新登录（或在终端里运行 newgrp %1）</source>
        <translation>您是在這次登入之後才加入 %1 群組的：請登出後重新登入（或在終端機裡執行 newgrp %1）</translation>
    </message>
    <message>
        <source>请把当前用户加入 %1 组（sudo usermod -aG %1 $USER），然后注销并重新登录</source>
        <translation>請把目前的使用者加入 %1 群組（sudo usermod -aG %1 $USER），然後登出並重新登入</translation>
    </message>
    <message>
        <source>注意：升级文件比文件头所写的短 %1 字节，可能没有下载完整；缺少的部分将以 FF 填充发送。</source>
        <translation>注意：升級檔案比標頭所寫的短 %1 位元組，可能沒有下載完整；缺少的部分將以 FF 填補傳送。</translation>
    </message>
    <message>
        <source>%1 没有安装驱动程序（设备管理器中带黄色感叹号，代码 28）。请安装 %2 驱动程序后重新插上。</source>
        <translation>%1 沒有安裝驅動程式（裝置管理員中帶黃色感嘆號，代碼 28）。請安裝 %2 驅動程式後重新插上。</translation>
    </message>
    <message>
        <source>%1 无法启动（设备管理器中带黄色感叹号，代码 10）：新版驱动程序不支持这块旧款或仿制的 PL2303 芯片。请从 Prolific 官网（www.prolific.com.tw）下载适合它的驱动程序，或换一根 CH340、CP210x 或 FTDI 芯片的线。</source>
        <translation>%1 無法啟動（裝置管理員中帶黃色感嘆號，代碼 10）：新版驅動程式不支援這塊舊款或仿製的 PL2303 晶片。請從 Prolific 官網（www.prolific.com.tw）下載適合它的驅動程式，或換一根 CH340、CP210x 或 FTDI 晶片的線。</translation>
    </message>
    <message>
        <source>%1 无法启动（设备管理器中带黄色感叹号，代码 10）。请重新插上；仍然如此时，重新安装 %2 驱动程序。</source>
        <translation>%1 無法啟動（裝置管理員中帶黃色感嘆號，代碼 10）。請重新插上；仍然如此時，重新安裝 %2 驅動程式。</translation>
    </message>
    <message>
        <source>%1 已被禁用（设备管理器中带向下的箭头，代码 22）。请在设备管理器中右键点击它，选择“启用设备”。</source>
        <translation>%1 已被停用（裝置管理員中帶向下的箭頭，代碼 22）。請在裝置管理員中對它按右鍵，選擇「啟用裝置」。</translation>
    </message>
    <message>
        <source>%1 的驱动程序被 Windows 阻止（设备管理器中带黄色感叹号，代码 %2）。请从芯片厂商的官网下载并安装新版 %3 驱动程序。</source>
        <translation>%1 的驅動程式被 Windows 阻止（裝置管理員中帶黃色感嘆號，代碼 %2）。請從晶片廠商的官網下載並安裝新版 %3 驅動程式。</translation>
    </message>
    <message>
        <source>%1 不能正常工作（设备管理器中带黄色感叹号，代码 %2）。请重新插上；仍然如此时，重新安装 %3 驱动程序。</source>
        <translation>%1 不能正常工作（裝置管理員中帶黃色感嘆號，代碼 %2）。請重新插上；仍然如此時，重新安裝 %3 驅動程式。</translation>
    </message>
    <message>
        <source>%1 没有串口号。请重新插上；仍然如此时，重新安装 %2 驱动程序。</source>
        <translation>%1 沒有序列埠號。請重新插上；仍然如此時，重新安裝 %2 驅動程式。</translation>
    </message>
    <message>
        <source>电脑上没有插 USB 转串口线（设备管理器中没有 USB 转串口适配器）。请插好线后再试。</source>
        <translation>電腦上沒有插 USB 轉序列埠線（裝置管理員中沒有 USB 轉序列埠轉接器）。請插好線後再試。</translation>
    </message>
    <message>
        <source>%1 没有应答：这是电脑自带的串口，电脑上没有插 USB 转串口线。请插好线后再试。</source>
        <translation>%1 沒有回應：這是電腦內建的序列埠，電腦上沒有插 USB 轉序列埠線。請插好線後再試。</translation>
    </message>
    <message>
        <source>被其他程序占用：请关闭正在使用它的程序（如串口调试助手、手机助手）后再试</source>
        <translation>被其他程式佔用：請關閉正在使用它的程式（如序列埠除錯助手、手機助手）後再試</translation>
    </message>
    <message>
        <source>已验证：%1</source>
        <translation>已驗證：%1</translation>
    </message>
    <message>
        <source>未验证来源</source>
        <translation>未驗證來源</translation>
    </message>
    <message>
        <source>COM%1（%2）</source>
        <translation>COM%1（%2）</translation>
    </message>
    <message>
        <source>设备已应答</source>
        <translation>裝置已回應</translation>
    </message>
    <message>
        <source>；</source>
        <translation>；</translation>
    </message>
    <message>
        <source>、</source>
        <translation>、</translation>
    </message>
    <message>
        <source>%1（进程 %2）</source>
        <translation>%1（處理程序 %2）</translation>
    </message>
    <message>
        <source>检查更新(&amp;U)</source>
        <translation>檢查更新(&amp;U)</translation>
    </message>
    <message>
        <source>更新设置(&amp;O)...</source>
        <translation>更新設定(&amp;O)...</translation>
    </message>
    <message>
        <source>有新的升级文件 %1（%2）</source>
        <translation>有新的升級檔案 %1（%2）</translation>
    </message>
    <message>
        <source>有新的升级文件 %1</source>
        <translation>有新的升級檔案 %1</translation>
    </message>
    <message>
        <source>下载并选用</source>
        <translation>下載並選用</translation>
    </message>
    <message>
        <source>选用</source>
        <translation>選用</translation>
    </message>
    <message>
        <source>切换到新版本</source>
        <translation>切換到新版本</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>正在检查更新…</source>
        <translation>正在檢查更新…</translation>
    </message>
    <message>
        <source>正在下载 %1…</source>
        <translation>正在下載 %1…</translation>
    </message>
    <message>
        <source>已选用更新源的最新升级文件 %1</source>
        <translation>已選用更新來源的最新升級檔案 %1</translation>
    </message>
    <message>
        <source>更新源的最新升级文件是 %1，已选用</source>
        <translation>更新來源的最新升級檔案是 %1，已選用</translation>
    </message>
    <message>
        <source>更新源没有比所选的更新的升级文件（最新为 %1）</source>
        <translation>更新來源沒有比所選的更新的升級檔案（最新為 %1）</translation>
    </message>
    <message>
        <source>暂时无法连接更新源，可稍后用“检查更新”再试</source>
        <translation>暫時無法連線到更新來源，可稍後用「檢查更新」再試</translation>
    </message>
    <message>
        <source>更新未完成：%1</source>
        <translation>更新未完成：%1</translation>
    </message>
    <message>
        <source>下载的升级文件未能选用，仍使用原来的升级文件</source>
        <translation>下載的升級檔案未能選用，仍使用原來的升級檔案</translation>
    </message>
    <message>
        <source>更新设置</source>
        <translation>更新設定</translation>
    </message>
    <message>
        <source>更新源地址：</source>
        <translation>更新來源位址：</translation>
    </message>
    <message>
        <source>供应商提供的地址：网址（http:// 或 https://）或文件夹。留空则不检查更新。每天最多自动检查一次。</source>
        <translation>供應商提供的位址：網址（http:// 或 https://）或資料夾。留空則不檢查更新。每天最多自動檢查一次。</translation>
    </message>
    <message>
        <source>未填写时使用供应商安装的地址：%1</source>
        <translation>未填寫時使用供應商安裝的位址：%1</translation>
    </message>
    <message>
        <source>更新设置无法保存到 %1</source>
        <translation>更新設定無法儲存到 %1</translation>
    </message>
    <message>
        <source>环境变量 WAYPATCH_FEED 已指定地址，它优先于这里的设置：%1</source>
        <translation>環境變數 WAYPATCH_FEED 已指定位址，它優先於這裡的設定：%1</translation>
    </message>
    <message>
        <source>没有设置更新源：请在“更新设置”里填写供应商提供的地址</source>
        <translation>沒有設定更新來源：請在「更新設定」裡填寫供應商提供的位址</translation>
    </message>
    <message>
        <source>更新源地址无法使用：%1</source>
        <translation>更新來源位址無法使用：%1</translation>
    </message>
    <message>
        <source>无法连接更新源（%1），请检查网络后再试</source>
        <translation>無法連線到更新來源（%1），請檢查網路後再試</translation>
    </message>
    <message>
        <source>更新源上没有这个文件：%1</source>
        <translation>更新來源上沒有這個檔案：%1</translation>
    </message>
    <message>
        <source>本机没有安装受信任的密钥，无法验证更新源：请先安装供应商的公钥（.pub 文件）</source>
        <translation>本機沒有安裝受信任的金鑰，無法驗證更新來源：請先安裝供應商的公開金鑰（.pub 檔案）</translation>
    </message>
    <message>
        <source>更新源的列表超过 1 MiB，已拒绝：%1</source>
        <translation>更新來源的清單超過 1 MiB，已拒絕：%1</translation>
    </message>
    <message>
        <source>签名文件超过 4 KiB，已拒绝：%1</source>
        <translation>簽章檔案超過 4 KiB，已拒絕：%1</translation>
    </message>
    <message>
        <source>更新源的列表没有签名（缺少 %1），已拒绝</source>
        <translation>更新來源的清單沒有簽章（缺少 %1），已拒絕</translation>
    </message>
    <message>
        <source>更新源列表的签名无法读取或已损坏</source>
        <translation>更新來源清單的簽章無法讀取或已損壞</translation>
    </message>
    <message>
        <source>更新源的列表由密钥（ID %1）签名，它不是本机受信任的密钥</source>
        <translation>更新來源的清單由金鑰（ID %1）簽章，它不是本機受信任的金鑰</translation>
    </message>
    <message>
        <source>更新源列表的签名不符，列表可能被改动过</source>
        <translation>更新來源清單的簽章不符，清單可能被改動過</translation>
    </message>
    <message>
        <source>更新源列表签名中的可信注释被改动过</source>
        <translation>更新來源清單簽章中的可信註解被改動過</translation>
    </message>
    <message>
        <source>更新源的列表已签名，但内容无法读取（%1）</source>
        <translation>更新來源的清單已簽章，但內容無法讀取（%1）</translation>
    </message>
    <message>
        <source>更新源列表的格式（%1）不是本程序能读的格式 1，请更新本程序</source>
        <translation>更新來源清單的格式（%1）不是本程式能讀的格式 1，請更新本程式</translation>
    </message>
    <message>
        <source>更新源的列表（序号 %1）比本机已接受过的（序号 %2）旧，可能是旧的副本，已拒绝</source>
        <translation>更新來源的清單（序號 %1）比本機已接受過的（序號 %2）舊，可能是舊的副本，已拒絕</translation>
    </message>
    <message>
        <source>更新源的列表已于 %1 过期，可能是没有更新的旧副本，已拒绝</source>
        <translation>更新來源的清單已於 %1 過期，可能是沒有更新的舊副本，已拒絕</translation>
    </message>
    <message>
        <source>更新源列表的有效期（至 %1）超过 90 天，已拒绝</source>
        <translation>更新來源清單的有效期（至 %1）超過 90 天，已拒絕</translation>
    </message>
    <message>
        <source>更新源的列表里没有升级文件</source>
        <translation>更新來源的清單裡沒有升級檔案</translation>
    </message>
    <message>
        <source>下载的升级文件比列表所写的 %1 字节长，已拒绝</source>
        <translation>下載的升級檔案比清單所寫的 %1 位元組長，已拒絕</translation>
    </message>
    <message>
        <source>下载的升级文件大小（%2 字节）与列表所写的（%1 字节）不符，已删除</source>
        <translation>下載的升級檔案大小（%2 位元組）與清單所寫的（%1 位元組）不符，已刪除</translation>
    </message>
    <message>
        <source>下载的升级文件的 SHA-256 与列表所写的不符，已删除</source>
        <translation>下載的升級檔案的 SHA-256 與清單所寫的不符，已刪除</translation>
    </message>
    <message>
        <source>下载的升级文件未通过签名验证：%1</source>
        <translation>下載的升級檔案未通過簽章驗證：%1</translation>
    </message>
    <message>
        <source>下载的文件不是升级文件（%1）</source>
        <translation>下載的檔案不是升級檔案（%1）</translation>
    </message>
    <message>
        <source>下载的升级文件的版本（%2）与列表所写的（%1）不符，已删除</source>
        <translation>下載的升級檔案的版本（%2）與清單所寫的（%1）不符，已刪除</translation>
    </message>
    <message>
        <source>升级文件库无法写入：%1</source>
        <translation>升級檔案庫無法寫入：%1</translation>
    </message>
    <message>
        <source>升级文件库（%1）里还没有下载的升级文件</source>
        <translation>升級檔案庫（%1）裡還沒有下載的升級檔案</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>%1 秒内没有收到数据</source>
        <translation>%1 秒內沒有收到資料</translation>
    </message>
    <message>
        <source>%1 秒内没有应答</source>
        <translation>%1 秒內沒有回應</translation>
    </message>
    <message>
        <source>服务器发来的是另一段（%1）</source>
        <translation>伺服器傳來的是另一段（%1）</translation>
    </message>
    <message>
        <source>声明了 %1 字节</source>
        <translation>宣告了 %1 位元組</translation>
    </message>
    <message>
        <source>内容超过了 %1 字节</source>
        <translation>內容超過了 %1 位元組</translation>
    </message>
    <message>
        <source>连接在收到 %2 字节中的 %1 字节后关闭</source>
        <translation>連線在收到 %2 位元組中的 %1 位元組後關閉</translation>
    </message>
    <message>
        <source>没有这个文件</source>
        <translation>沒有這個檔案</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 位元組</translation>
    </message>
    <message>
        <source>文件超过了 %1 字节</source>
        <translation>檔案超過了 %1 位元組</translation>
    </message>
    <message>
        <source>不是 UTF-8 编码</source>
        <translation>不是 UTF-8 編碼</translation>
    </message>
    <message>
        <source>%1（第 %2 字节）</source>
        <translation>%1（第 %2 位元組）</translation>
    </message>
    <message>
        <source>不是 JSON 对象</source>
        <translation>不是 JSON 物件</translation>
    </message>
    <message>
        <source>format 不是 %1</source>
        <translation>format 不是 %1</translation>
    </message>
    <message>
        <source>sequence 不是 0 到 2^53 之间的整数</source>
        <translation>sequence 不是 0 到 2^53 之間的整數</translation>
    </message>
    <message>
        <source>%1 不是 2026-12-20T08:00:00Z 这样的时间</source>
        <translation>%1 不是 2026-12-20T08:00:00Z 這樣的時間</translation>
    </message>
    <message>
        <source>packages 不是列表</source>
        <translation>packages 不是清單</translation>
    </message>
    <message>
        <source>%1 不是对象</source>
        <translation>%1 不是物件</translation>
    </message>
    <message>
        <source>%1.version 不是文本</source>
        <translation>%1.version 不是文字</translation>
    </message>
    <message>
        <source>%1.file 不是单纯的文件名</source>
        <translation>%1.file 不是單純的檔名</translation>
    </message>
    <message>
        <source>%1.size 不是 1 到 %2 之间的整数</source>
        <translation>%1.size 不是 1 到 %2 之間的整數</translation>
    </message>
    <message>
        <source>%1.sha256 不是 64 位十六进制数</source>
        <translation>%1.sha256 不是 64 位十六進位數</translation>
    </message>
    <message>
        <source>%1.%2 不是文本</source>
        <translation>%1.%2 不是文字</translation>
    </message>
    <message>
        <source>地址是空的</source>
        <translation>位址是空的</translation>
    </message>
    <message>
        <source>%1 不是有效的网址</source>
        <translation>%1 不是有效的網址</translation>
    </message>
    <message>
        <source>%1 没有写服务器</source>
        <translation>%1 沒有寫伺服器</translation>
    </message>
    <message>
        <source>%1 带有用户名或密码，更新源不需要</source>
        <translation>%1 帶有使用者名稱或密碼，更新來源不需要</translation>
    </message>
    <message>
        <source>%1 不是 http、https 或 file 地址</source>
        <translation>%1 不是 http、https 或 file 位址</translation>
    </message>
    <message>
        <source>%1 超过 %2 字节</source>
        <translation>%1 超過 %2 位元組</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>%1 无法创建</source>
        <translation>%1 無法建立</translation>
    </message>
    <message>
        <source>%1 被另一个程序锁定</source>
        <translation>%1 被另一個程式鎖定</translation>
    </message>
    <message>
        <source>%1 里没有可用的文件名</source>
        <translation>%1 裡沒有可用的檔名</translation>
    </message>
    <message>
        <source>%1 无法移入升级文件库</source>
        <translation>%1 無法移入升級檔案庫</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>逾時</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>%1：服务器说没有改动，但本机没有保存副本</source>
        <translation>%1：伺服器說沒有改動，但本機沒有儲存副本</translation>
    </message>
    <message>
        <source>不是 minisign 签名</source>
        <translation>不是 minisign 簽章</translation>
    </message>
    <message>
        <source>旧式签名（minisign -l）只能验证不超过 %1 字节的列表，请用 minisign 的默认方式签名</source>
        <translation>舊式簽章（minisign -l）只能驗證不超過 %1 位元組的清單，請用 minisign 的預設方式簽章</translation>
    </message>
    <message>
        <source>%1 不存在</source>
        <translation>%1 不存在</translation>
    </message>
    <message>
        <source>比文件头还短</source>
        <translation>比標頭還短</translation>
    </message>
    <message>
        <source>文件头不可能正确</source>
        <translation>標頭不可能正確</translation>
    </message>
    <message>
        <source>%1：没有这个文件</source>
        <translation>%1：沒有這個檔案</translation>
    </message>
    <message>
        <source>%1：是文件夹，不是升级文件</source>
        <translation>%1：是資料夾，不是升級檔案</translation>
    </message>
    <message>
        <source>%1：无法读取：%2</source>
        <translation>%1：無法讀取：%2</translation>
    </message>
    <message>
        <source>%1：只有 %2 字节，比 %3 字节的文件头还短</source>
        <translation>%1：只有 %2 位元組，比 %3 位元組的標頭還短</translation>
    </message>
    <message>
        <source>%1：文件头不可能是对的：%2</source>
        <translation>%1：標頭不可能是對的：%2</translation>
    </message>
    <message>
        <source>%1位于偏移 %2，长 %3 字节，超出了 2^31</source>
        <translation>%1位於偏移 %2，長 %3 位元組，超出了 2^31</translation>
    </message>
    <message>
        <source>%1：无法使用</source>
        <translation>%1：無法使用</translation>
    </message>
    <message>
        <source>没有可以尝试的串口（见 waypatch-cli ports，或用 -p 给出一个）</source>
        <translation>沒有可以嘗試的序列埠（見 waypatch-cli ports，或用 -p 給出一個）</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CAboutDialog</name>
    <message>
        <source>关于 Waypatch</source>
        <translation>關於 Waypatch</translation>
    </message>
    <message>
        <source>Waypatch 1.0 版</source>
        <translation>Waypatch 1.0 版</translation>
    </message>
    <message>
        <source>按原样提供，不作任何担保</source>
        <translation>按原樣提供，不作任何擔保</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>確定</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CDayChart</name>
    <message>
        <source>今天：%1</source>
        <translation>今天：%1</translation>
    </message>
    <message>
        <source>&#x3000;</source>
        <translation>&#x3000;</translation>
    </message>
    <message>
        <source>今天：</source>
        <translation>今天：</translation>
    </message>
    <message>
        <source>%1 台/时</source>
        <translation>%1 台/時</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CExportDialog</name>
    <message>
        <source>导出记录</source>
        <translation>匯出記錄</translation>
    </message>
    <message>
        <source>日期：从</source>
        <translation>日期：從</translation>
    </message>
    <message>
        <source>到</source>
        <translation>到</translation>
    </message>
    <message>
        <source>一并导出其他电脑的记录文件夹（可选）：</source>
        <translation>一併匯出其他電腦的記錄資料夾（選填）：</translation>
    </message>
    <message>
        <source>添加文件夹…</source>
        <translation>新增資料夾…</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>同一条记录出现在几个文件夹中时只算一次。</source>
        <translation>同一條記錄出現在幾個資料夾中時只算一次。</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>匯出</translation>
    </message>
    <message>
        <source>选择其他电脑的记录文件夹</source>
        <translation>選擇其他電腦的記錄資料夾</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CPortTile</name>
    <message>
        <source>升级成功</source>
        <translation>升級成功</translation>
    </message>
    <message>
        <source>已是最新版本</source>
        <translation>已是最新版本</translation>
    </message>
    <message>
        <source>已中断</source>
        <translation>已中斷</translation>
    </message>
    <message>
        <source>升级失败</source>
        <translation>升級失敗</translation>
    </message>
    <message>
        <source>等待设备（上次：%1）</source>
        <translation>等待裝置（上次：%1）</translation>
    </message>
    <message>
        <source>等待设备</source>
        <translation>等待裝置</translation>
    </message>
    <message>
        <source>设备已插入</source>
        <translation>裝置已插入</translation>
    </message>
    <message>
        <source>设备已插入，请选择升级文件</source>
        <translation>裝置已插入，請選擇升級檔案</translation>
    </message>
    <message>
        <source>连线中</source>
        <translation>連線中</translation>
    </message>
    <message>
        <source>正在更新GPS数据</source>
        <translation>正在更新GPS資料</translation>
    </message>
    <message>
        <source>正在更新程序数据</source>
        <translation>正在更新程式資料</translation>
    </message>
    <message>
        <source>已拔出（%1）</source>
        <translation>已拔出（%1）</translation>
    </message>
    <message>
        <source>已拔出</source>
        <translation>已拔出</translation>
    </message>
    <message>
        <source>版本：%1 → %2</source>
        <translation>版本：%1 → %2</translation>
    </message>
    <message>
        <source>%1 第 %2/%3 块</source>
        <translation>%1 第 %2/%3 塊</translation>
    </message>
    <message>
        <source>用时 %1 秒</source>
        <translation>耗時 %1 秒</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>原因：%1</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>再次升级</source>
        <translation>再次升級</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>重試</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CStationWindow</name>
    <message>
        <source>记录文件：%1</source>
        <translation>記錄檔案：%1</translation>
    </message>
    <message>
        <source>选择升级文件</source>
        <translation>選擇升級檔案</translation>
    </message>
    <message>
        <source>尚未选择升级文件</source>
        <translation>尚未選擇升級檔案</translation>
    </message>
    <message>
        <source>插上即升级</source>
        <translation>插上即升級</translation>
    </message>
    <message>
        <source>全部开始</source>
        <translation>全部開始</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>不限</translation>
    </message>
    <message>
        <source>本批要升级的台数；0 为不限</source>
        <translation>本批要升級的台數；0 為不限</translation>
    </message>
    <message>
        <source>打开记录</source>
        <translation>開啟記錄</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>匯出</translation>
    </message>
    <message>
        <source>本批</source>
        <translation>本批</translation>
    </message>
    <message>
        <source>台</source>
        <translation>台</translation>
    </message>
    <message>
        <source>%1

原因：%2</source>
        <translation>%1

原因：%2</translation>
    </message>
    <message>
        <source>版本：%1</source>
        <translation>版本：%1</translation>
    </message>
    <message>
        <source>SHA-256：%1</source>
        <translation>SHA-256：%1</translation>
    </message>
    <message>
        <source>请先点击&quot;选择升级文件&quot;按钮读取升级文件</source>
        <translation>請先點選「選擇升級檔案」按鈕讀取升級檔案</translation>
    </message>
    <message>
        <source>成功 %1&#x3000;失败 %2&#x3000;已是最新 %3&#x3000;进行中 %4</source>
        <translation>成功 %1&#x3000;失敗 %2&#x3000;已是最新 %3&#x3000;進行中 %4</translation>
    </message>
    <message>
        <source>本批已完成</source>
        <translation>本批已完成</translation>
    </message>
    <message numerus="yes">
        <source>还剩 %n 台</source>
        <translation>
            <numerusform>還剩 %n 台</numerusform>
        </translation>
    </message>
    <message>
        <source>；</source>
        <translation>；</translation>
    </message>
    <message>
        <source>%1至%2</source>
        <translation>%1至%2</translation>
    </message>
    <message>
        <source>导出记录</source>
        <translation>匯出記錄</translation>
    </message>
    <message>
        <source>CSV 表格 (*.csv)</source>
        <translation>CSV 表格 (*.csv)</translation>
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
可信註解：%2
金鑰 ID：%3
金鑰指紋（SHA-256）：%4</translation>
    </message>
    <message>
        <source>本机没有安装受信任的密钥，不检查升级文件的签名</source>
        <translation>本機沒有安裝受信任的金鑰，不檢查升級檔案的簽章</translation>
    </message>
</context>
<context>
    <name>waypatch::ui::CWorkplaceFields</name>
    <message>
        <source>记录中这台电脑的名称；不填时用电脑名</source>
        <translation>記錄中這台電腦的名稱；不填時用電腦名稱</translation>
    </message>
    <message>
        <source>记录中的操作员</source>
        <translation>記錄中的操作員</translation>
    </message>
    <message>
        <source>电脑</source>
        <translation>電腦</translation>
    </message>
    <message>
        <source>操作员</source>
        <translation>操作員</translation>
    </message>
</context>
</TS>
