; The Windows installer of ktx-qz, built by scripts/windows with NSIS (makensis):
;   makensis -DVERSION=1.0.0 -DSTAGE=out/windows/ktx-qz-1.0.0-win64 \
;            -DOUTFILE=out/windows/ktx-qz-1.0.0-setup.exe packaging/windows/ktx-qz.nsi
; STAGE is the folder that the zip holds: the executables, Qt's DLLs and plugins, the help
; pages, README.txt with docs\ and licenses\. The installer puts all of it into Program
; Files, adds a Start-menu entry, opens .ktx_qz settings files with ktx-qz, and registers an
; uninstaller.
; It is not signed here: signing is a release step (docs/windows.md, "Code signing").

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!ifndef VERSION
  !error "VERSION is not defined (makensis -DVERSION=...)"
!endif
!ifndef STAGE
  !error "STAGE is not defined (makensis -DSTAGE=...)"
!endif
!ifndef OUTFILE
  !define OUTFILE "ktx-qz-${VERSION}-setup.exe"
!endif

!define PRODUCT "KTX-QZ"
!define PUBLISHER "Vantrel Ltd"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KTX-QZ"
!define FILE_CLASS "Vantrel.KTXQZ.SettingsFile"

!include "x64.nsh"
!include "MUI2.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vantrel\KTX-QZ"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} keypad programmer setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 Vantrel Ltd"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\licenses\NOTICE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\ktx-qz.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "KTX-QZ" SecMain
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\KTX-QZ"
  CreateShortcut "$SMPROGRAMS\KTX-QZ\KTX-QZ.lnk" "$INSTDIR\ktx-qz.exe"
  CreateShortcut "$SMPROGRAMS\KTX-QZ\Uninstall KTX-QZ.lnk" "$INSTDIR\uninstall.exe"

  ; .ktx_qz settings files open with ktx-qz.
  WriteRegStr HKLM "Software\Classes\.ktx_qz" "" "${FILE_CLASS}"
  WriteRegStr HKLM "Software\Classes\${FILE_CLASS}" "" "KTX-QZ Settings File"
  WriteRegStr HKLM "Software\Classes\${FILE_CLASS}\DefaultIcon" "" "$INSTDIR\ktx-qz.exe,0"
  WriteRegStr HKLM "Software\Classes\${FILE_CLASS}\shell\open\command" "" '"$INSTDIR\ktx-qz.exe" "%1"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ktx-qz.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Tell Explorer that an association changed (SHCNE_ASSOCCHANGED, SHCNF_IDLIST).
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\KTX-QZ\KTX-QZ.lnk"
  Delete "$SMPROGRAMS\KTX-QZ\Uninstall KTX-QZ.lnk"
  RMDir "$SMPROGRAMS\KTX-QZ"

  ; The association only while it is still ours.
  ReadRegStr $0 HKLM "Software\Classes\.ktx_qz" ""
  StrCmp $0 "${FILE_CLASS}" 0 +2
    DeleteRegKey HKLM "Software\Classes\.ktx_qz"
  DeleteRegKey HKLM "Software\Classes\${FILE_CLASS}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; What the installer put there; the user's remembered port (HKCU\Software\Vantrel\KTX-QZ)
  ; and settings files are theirs and stay.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\iconengines"
  RMDir /r "$INSTDIR\ktx-qz-help"
  RMDir /r "$INSTDIR\licenses"
  RMDir /r "$INSTDIR\docs"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\ktx-qz.exe"
  Delete "$INSTDIR\ktx-qz-cli.exe"
  Delete "$INSTDIR\KTX_QZ.CHM"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$PROGRAMFILES64\Vantrel"
SectionEnd
