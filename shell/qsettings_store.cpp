// QSettingsStore: the engine's settings store on QSettings.
#include "shell/qsettings_store.h"

#include <QFile>

#include "model/text_encoding.h"

// Holds settings as Unicode in a QSettings object and converts on the way in and out: texts cross
// to the engine as code page 932, paths as the platform's file-name bytes. The getters and setters
// share keyOf, so what a setter stores is found again under the same section and key. A getter
// falls back on the caller's default when nothing is stored.
QSettingsStore::QSettingsStore() : settings_(std::make_unique<QSettings>("Korvane", "VELMOR")) {}

QSettingsStore::QSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

// Section "View" and key "Zoom" give "View/Zoom"; QSettings takes the slash as the border between
// group and key.
QString QSettingsStore::keyOf(const std::string& section, const std::string& key) {
    return QString::fromStdString(section) + '/' + QString::fromStdString(key);
}

int QSettingsStore::getInt(const std::string& section, const std::string& key, int defaultValue) {
    QVariant v = settings_->value(keyOf(section, key));
    if (!v.isValid()) return defaultValue;
    bool ok = false;
    int value = v.toInt(&ok);
    // A stored value that is no number, such as "abc", also gives the default, not 0.
    return ok ? value : defaultValue;
}

void QSettingsStore::setInt(const std::string& section, const std::string& key, int value) {
    settings_->setValue(keyOf(section, key), value);
}

std::string QSettingsStore::getString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) {
    QVariant v = settings_->value(keyOf(section, key));
    if (!v.isValid()) return defaultValue;
    QByteArray utf8 = v.toString().toUtf8();
    // The view points into utf8, which must therefore live until the conversion is done.
    return utf8ToSjis(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))).value_or(defaultValue);
}

std::string QSettingsStore::getPath(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) {
    QVariant v = settings_->value(keyOf(section, key));
    if (!v.isValid()) return defaultValue;
    // Not sent through code page 932, so a file name outside that page does not fall back to the
    // default as a text would.
    return QFile::encodeName(v.toString()).toStdString();
}

void QSettingsStore::setPath(const std::string& section, const std::string& key, const std::string& value) {
    settings_->setValue(keyOf(section, key), QFile::decodeName(QByteArray::fromStdString(value)));
}

void QSettingsStore::setString(const std::string& section, const std::string& key, const std::string& value) {
    settings_->setValue(keyOf(section, key), QString::fromStdString(sjisToUtf8(value)));
}
