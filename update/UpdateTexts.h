// SPDX-License-Identifier: Apache-2.0
#pragma once
// The words of the update causes (update/UpdateCauses.h), as UTF-8: in Chinese for the windows
// (marked for translation: a window, and the command in 简体中文 or 繁體中文, says them in its
// language), in English for the command and --json. %1, %2, … are filled in with the address, the
// file, the key.

#include <QtGlobal>

namespace waypatch::update::texts {

// Holds the user-visible sentence for each cause that can end a check or a download, once in
// Chinese and once in English under the same name with kEn. The Chinese constants are gathered in
// kCauseTexts in the order they are declared, so a new cause needs its Chinese text, its English
// one and an entry there. QT_TRANSLATE_NOOP leaves the literal as it is and marks it for
// extraction under the context "waypatch". The Chinese wording is thus also the key of its
// translations, and changing it orphans those already made.
inline constexpr char kNoFeed[] = QT_TRANSLATE_NOOP("waypatch", "没有设置更新源：请在“更新设置”里填写供应商提供的地址");
inline constexpr char kBadAddress[] = QT_TRANSLATE_NOOP("waypatch", "更新源地址无法使用：%1");
// The placeholder stands in the middle of the sentence here and at its end in the English text, so
// what fills it should read well in both places.
inline constexpr char kUnreachable[] = QT_TRANSLATE_NOOP("waypatch", "无法连接更新源（%1），请检查网络后再试");
inline constexpr char kNotFound[] = QT_TRANSLATE_NOOP("waypatch", "更新源上没有这个文件：%1");
inline constexpr char kNoKeys[] =
    QT_TRANSLATE_NOOP("waypatch", "本机没有安装受信任的密钥，无法验证更新源：请先安装供应商的公钥（.pub 文件）");
// The limit is written out in words and does not follow kMaxFeedBytes, which caps the request in
// Updater::Check; change both languages along with it.
inline constexpr char kFeedTooLarge[] = QT_TRANSLATE_NOOP("waypatch", "更新源的列表超过 1 MiB，已拒绝：%1");
// As with the list, the figure is plain text beside kMaxSignatureBytes. Updater uses this cause
// for the feed's signature and for the package's, so the wording names neither.
inline constexpr char kSignatureTooLarge[] = QT_TRANSLATE_NOOP("waypatch", "签名文件超过 4 KiB，已拒绝：%1");
// Updater reports this when the signature file is not found, so %1 is the address of the
// signature, not of the list.
inline constexpr char kFeedUnsigned[] = QT_TRANSLATE_NOOP("waypatch", "更新源的列表没有签名（缺少 %1），已拒绝");
// Has no placeholder, while the English text takes a detail as %1.
inline constexpr char kSignatureUnreadable[] = QT_TRANSLATE_NOOP("waypatch", "更新源列表的签名无法读取或已损坏");
inline constexpr char kUnknownKey[] =
    QT_TRANSLATE_NOOP("waypatch", "更新源的列表由密钥（ID %1）签名，它不是本机受信任的密钥");
inline constexpr char kSignatureMismatch[] = QT_TRANSLATE_NOOP("waypatch", "更新源列表的签名不符，列表可能被改动过");
inline constexpr char kCommentChanged[] = QT_TRANSLATE_NOOP("waypatch", "更新源列表签名中的可信注释被改动过");
inline constexpr char kFeedDamaged[] = QT_TRANSLATE_NOOP("waypatch", "更新源的列表已签名，但内容无法读取（%1）");
// Both the number filled in and the literal 1 appear: a list of format 2 reads as format 2 against
// a program that reads 1. The literal is part of the text in both languages.
inline constexpr char kWrongFormat[] =
    QT_TRANSLATE_NOOP("waypatch", "更新源列表的格式（%1）不是本程序能读的格式 1，请更新本程序");
// %1 is the sequence of the list just fetched and %2 the higher one held: a list of 11 after 12
// was accepted gives 11, then 12.
inline constexpr char kRollback[] =
    QT_TRANSLATE_NOOP("waypatch", "更新源的列表（序号 %1）比本机已接受过的（序号 %2）旧，可能是旧的副本，已拒绝");
inline constexpr char kExpired[] =
    QT_TRANSLATE_NOOP("waypatch", "更新源的列表已于 %1 过期，可能是没有更新的旧副本，已拒绝");
// %1 is the expiry date; the 90 days are part of the sentence, here and in English.
inline constexpr char kExpiresTooFar[] = QT_TRANSLATE_NOOP("waypatch", "更新源列表的有效期（至 %1）超过 90 天，已拒绝");
inline constexpr char kNoPackage[] = QT_TRANSLATE_NOOP("waypatch", "更新源的列表里没有升级文件");
inline constexpr char kLongerThanSize[] = QT_TRANSLATE_NOOP("waypatch", "下载的升级文件比列表所写的 %1 字节长，已拒绝");
// %1 is the size listed and %2 the size received, though the Chinese names %2 first. With 1000
// listed and 900 received it reads 900, then 1000, so the arguments must keep their numbers and
// not the order of reading.
inline constexpr char kSizeMismatch[] =
    QT_TRANSLATE_NOOP("waypatch", "下载的升级文件大小（%2 字节）与列表所写的（%1 字节）不符，已删除");
// The Chinese leaves both hashes out; the English gives the listed one as %1 and the received one
// as %2.
inline constexpr char kHashMismatch[] =
    QT_TRANSLATE_NOOP("waypatch", "下载的升级文件的 SHA-256 与列表所写的不符，已删除");
inline constexpr char kPackageSignature[] = QT_TRANSLATE_NOOP("waypatch", "下载的升级文件未通过签名验证：%1");
inline constexpr char kNotAPackage[] = QT_TRANSLATE_NOOP("waypatch", "下载的文件不是升级文件（%1）");
// Numbered like the size texts: %1 is the version listed, %2 the one found in the package.
inline constexpr char kVersionMismatch[] =
    QT_TRANSLATE_NOOP("waypatch", "下载的升级文件的版本（%2）与列表所写的（%1）不符，已删除");
inline constexpr char kLibraryFailed[] = QT_TRANSLATE_NOOP("waypatch", "升级文件库无法写入：%1");
inline constexpr char kLibraryEmpty[] = QT_TRANSLATE_NOOP("waypatch", "升级文件库（%1）里还没有下载的升级文件");
inline constexpr char kCancelled[] = QT_TRANSLATE_NOOP("waypatch", "已取消");

// The English texts carry no translation mark and are not in kCauseTexts. Their placeholders must
// keep the same meaning as in the Chinese text of the same name.
inline constexpr char kEnNoFeed[] = "no feed is set: give --feed, set WAYPATCH_FEED, or install the vendor's feed.url";
inline constexpr char kEnBadAddress[] = "the feed address cannot be used: %1";
inline constexpr char kEnUnreachable[] = "the feed cannot be reached: %1";
inline constexpr char kEnNotFound[] = "the feed has no such file: %1";
inline constexpr char kEnNoKeys[] =
    "no trusted key is installed, so no feed can be checked: install the vendor's .pub first";
inline constexpr char kEnFeedTooLarge[] = "the feed's list is longer than 1 MiB: %1";
inline constexpr char kEnSignatureTooLarge[] = "the signature is longer than 4 KiB: %1";
inline constexpr char kEnFeedUnsigned[] = "the feed's list is not signed: %1 is missing";
inline constexpr char kEnSignatureUnreadable[] = "the feed's signature cannot be read: %1";
inline constexpr char kEnUnknownKey[] = "the feed's list is signed with key %1, which is not a trusted key here";
inline constexpr char kEnSignatureMismatch[] =
    "the feed's signature does not match its list: the list may have been changed";
inline constexpr char kEnCommentChanged[] = "the trusted comment of the feed's signature was changed after signing";
inline constexpr char kEnFeedDamaged[] = "the feed's list is signed but cannot be read: %1";
inline constexpr char kEnWrongFormat[] = "the feed's list is of format %1; this program reads format 1";
inline constexpr char kEnRollback[] =
    "the feed's list has sequence %1, below the %2 this computer accepted before: an old copy, refused";
inline constexpr char kEnExpired[] = "the feed's list expired on %1: an old copy that was not renewed, refused";
inline constexpr char kEnExpiresTooFar[] = "the feed's list expires on %1, more than 90 days ahead: refused";
inline constexpr char kEnNoPackage[] = "the feed lists no package";
inline constexpr char kEnLongerThanSize[] = "the package downloaded goes on past the %1 bytes the feed lists: refused";
inline constexpr char kEnSizeMismatch[] = "the package downloaded has %2 bytes, the feed lists %1: deleted";
inline constexpr char kEnHashMismatch[] = "the package downloaded has SHA-256 %2, the feed lists %1: deleted";
inline constexpr char kEnPackageSignature[] = "the package downloaded failed its signature check: %1";
inline constexpr char kEnNotAPackage[] = "the file downloaded is no package: %1";
inline constexpr char kEnVersionMismatch[] = "the package downloaded is version %2, the feed lists %1: deleted";
inline constexpr char kEnLibraryFailed[] = "the package library cannot be written: %1";
// Names the command that fills the library, so it has to change if that command does.
inline constexpr char kEnLibraryEmpty[] =
    "the package library %1 holds no downloaded package yet (run waypatch-cli update)";
inline constexpr char kEnCancelled[] = "cancelled";

// Every text above; the user's guide explains each (its 在线更新 page).
inline constexpr const char* kCauseTexts[] = {
    kNoFeed,
    kBadAddress,
    kUnreachable,
    kNotFound,
    kNoKeys,
    kFeedTooLarge,
    kSignatureTooLarge,
    kFeedUnsigned,
    kSignatureUnreadable,
    kUnknownKey,
    kSignatureMismatch,
    kCommentChanged,
    kFeedDamaged,
    kWrongFormat,
    kRollback,
    kExpired,
    kExpiresTooFar,
    kNoPackage,
    kLongerThanSize,
    kSizeMismatch,
    kHashMismatch,
    kPackageSignature,
    kNotAPackage,
    kVersionMismatch,
    kLibraryFailed,
    kLibraryEmpty,
    kCancelled,
};

} // namespace waypatch::update::texts
