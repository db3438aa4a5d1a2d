// The texts of reading, writing and saving books, made in code page 932.
#include "files/file_texts.h"

#include <cerrno>
#include <cstdio>

#include "model/text_encoding.h"
#include "model/texts.h"

namespace file_texts {
// Supplies the messages about opening and saving book and text files, as code page 932 bytes. Most
// are fixed texts; some are fragments, such as the two that enclose a file's name or those ending
// in a colon, which a count follows. The three functions at the end choose or assemble a text from
// an error number, an unstorable character or a malformed byte. They return new strings, whereas
// the fixed texts are returned by reference.
VELMOR_SJIS_TEXT(notNativeFile, "VELMORのデ－タファイルではありません")
VELMOR_SJIS_TEXT(outsideTableSize,
                 "表サイズの範囲を超える値が含まれています\n読み込みを中断しました\nメニュ-"
                 "から　設定＞初期設定　を選び表サイズを変更して下さい")
VELMOR_SJIS_TEXT(askSeparator, "デ－タをタブ区切りで読みこみます\n「いいえ」を選んだ場合は , で区切ります")
VELMOR_SJIS_TEXT(sameTitleOpen,
                 "保存出来ませんでした\n\n同じ名前のｼ-ﾄが開いています\n　　　どちらかを別名で保存して下さい")
VELMOR_SJIS_TEXT(saveAsText, "タブ区切りのテキストで保存します")
VELMOR_SJIS_TEXT(cannotOpen, "ファイルを開けませんでした")
VELMOR_SJIS_TEXT(cannotSave, "ファイルに保存出来ませんでした")
VELMOR_SJIS_TEXT(originalKept, "元のファイルはそのまま残っています")
VELMOR_SJIS_TEXT(cutShortPrefix, "ファイル「")
VELMOR_SJIS_TEXT(cutShortSuffix, "」は終わりの行（END）の前で切れています\n切れる前までを読み込みました")
VELMOR_SJIS_TEXT(replacePartlyRead,
                 "このブックはファイルの途中までしか読み込んでいません\n元のファイルを今の内容で置き換えますか")
VELMOR_SJIS_TEXT(replaceFormulasAsValues,
                 "このブックはファイルの数式の一部を値として読み込んでいます\n元のファイルを今の内容で置き換えますか")
VELMOR_SJIS_TEXT(notRegularFile, "通常のファイルではありません（フォルダ、デバイス、名前付きパイプなど）")
VELMOR_SJIS_TEXT(
    replaceChangedFile,
    "このブックのファイルは読み込んだ後で他のプログラムに変更されています\n元のファイルを今の内容で置き換えますか")
VELMOR_SJIS_TEXT(replaceLinkedFile,
                 "このファイルには他の名前（ハードリンク）があります\n他の名前は元の内容のまま残ります\n保存しますか")
VELMOR_SJIS_TEXT(ownerNotKept, "元のファイルの所有者とグループを新しいファイルに移せません")
VELMOR_SJIS_TEXT(attributesNotKept, "元のファイルのアクセス制御リストと拡張属性を新しいファイルに移せません")
VELMOR_SJIS_TEXT(droppedBeyondTable, "表の大きさと行の上限を超えたデ－タは読み込みませんでした")
VELMOR_SJIS_TEXT(droppedRows, "最後の行より後の行: ")
VELMOR_SJIS_TEXT(droppedFields, "最後の列より右のフィールド: ")
VELMOR_SJIS_TEXT(droppedByFieldLimit, "1行100フィールドの上限を超えたフィールド: ")
VELMOR_SJIS_TEXT(cutFields, "1024バイトで切り詰めたフィールド: ")
VELMOR_SJIS_TEXT(breaksReplaced, "セルに入らない改行・タブを空白にしたフィールド: ")
VELMOR_SJIS_TEXT(saveAsCsv, "CSVで保存します\n保存されるのは1ペ－ジの値だけで、数式と書式は保存されません")

namespace {
// The first four are pieces of one sentence that malformedUtf8 joins around its values, so their
// edge spaces and the line break are part of the layout. The others are the reasons errorReason
// picks from.
VELMOR_SJIS_TEXT(malformedUtf8Prefix, "UTF-8 として正しくないバイト ")
VELMOR_SJIS_TEXT(malformedUtf8Line, " があります\n")
VELMOR_SJIS_TEXT(malformedUtf8Offset, " 行目、ファイルの先頭から ")
VELMOR_SJIS_TEXT(malformedUtf8Suffix, " バイトの位置")
VELMOR_SJIS_TEXT(accessDenied, "アクセスが拒否されました")
VELMOR_SJIS_TEXT(readOnlyFileSystem, "読み取り専用のファイルシステムです")
VELMOR_SJIS_TEXT(noSpace, "ディスクの空き容量が足りません")
VELMOR_SJIS_TEXT(quotaExceeded, "ディスクの使用量の上限を超えました")
VELMOR_SJIS_TEXT(noFolder, "保存先のフォルダがありません")
VELMOR_SJIS_TEXT(isFolder, "同じ名前のフォルダがあります")
VELMOR_SJIS_TEXT(tooManyLinks, "シンボリックリンクが多すぎるか、循環しています")
VELMOR_SJIS_TEXT(nameTooLong, "ファイル名が長すぎます")
VELMOR_SJIS_TEXT(ioError, "入出力エラーが起きました")
VELMOR_SJIS_TEXT(tooLarge, "ファイルが大きすぎます")
}  // namespace

// Error numbers that mean the same to the user share a text: EACCES and EPERM both read as access
// denied, ENOENT and ENOTDIR both as a missing folder. EIO also arrives here when the writer gave
// up, not just for a device error. A number without a case gives an empty string, so the caller
// must be ready to show a message without a reason.
std::string errorReason(int error) {
    switch (error) {
    case EACCES:
    case EPERM: return accessDenied();
    case EROFS: return readOnlyFileSystem();
    case ENOSPC: return noSpace();
    case EDQUOT: return quotaExceeded();
    case ENOENT:
    case ENOTDIR: return noFolder();
    case EISDIR: return isFolder();
    case ELOOP: return tooManyLinks();
    case ENAMETOOLONG: return nameTooLong();
    case EIO: return ioError();
    case EFBIG: return tooLarge();
    case ENOMEM: return texts::memoryFull();
    default: return {};
    }
}

std::string unstorableCharacter(const EncodeError& error, int64_t line, size_t column) {
    EncodeError named = error;
    named.character = codePointName(error.character);
    return sjis(cannotStoreMessage(named) + "\n" + std::to_string(line) + " 行目 " + std::to_string(column) +
                " 文字目");
}
std::string malformedUtf8(unsigned char byte, int64_t line, uint64_t offset) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(byte));
    return malformedUtf8Prefix() + hex + malformedUtf8Line() + std::to_string(line) + malformedUtf8Offset() +
           std::to_string(offset) + malformedUtf8Suffix();
}
}  // namespace file_texts
