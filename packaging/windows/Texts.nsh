; The texts the setup and the uninstaller show besides the standard pages' own (Simplified Chinese, from
; NSIS's language file). The product's names come from the build (VQ_PRODUCT_INFO, Velquist.nsi).

LangString RunClient ${LANG_SIMPCHINESE} "运行 ${VQ_PRODUCT_NAME}"
LangString CannotStart ${LANG_SIMPCHINESE} "无法启动 ${VQ_PRODUCT_NAME}：$\r$\n$INSTDIR\${VQ_CLIENT}"
LangString StillRunning ${LANG_SIMPCHINESE} "${VQ_PRODUCT_NAME} 或其升级程序正在运行，无法结束。$\r$\n请退出后点击“重试”，或点击“取消”停止。"
LangString CannotWrite ${LANG_SIMPCHINESE} "无法写入安装文件夹：$\r$\n$INSTDIR$\r$\n安装未完成。"
LangString RemoveSettings ${LANG_SIMPCHINESE} "是否同时删除您的个人设置？$\r$\n选择“否”将保留设置，重新安装后仍可使用。"
LangString AutostartKept ${LANG_SIMPCHINESE} "无法删除开机启动项（需要管理员权限）："
LangString FolderKept ${LANG_SIMPCHINESE} "安装文件夹中还有其他文件，已保留："

; Beside the version in the setup's windows, for a test build whose page area is the stand-in.
!define VQ_TEST_BUILD "测试构建，不可发布"
