/*
 * Reads the light or dark preference from the registry once at construction, then again on theme
 * and palette events seen by an application-wide event filter. The last answer is cached for
 * dark(), and changed() goes out only when a new reading differs.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QSettings>

#include "windows/color_scheme.hpp"

namespace quillory::shell {
namespace {

// 0 when apps are to be dark, 1 when light; missing on Windows before version 1809.
std::optional<bool> read_apps_dark() {
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (!light.isValid()) return std::nullopt;
    return light.toInt() == 0;
}

class RegistryColorScheme final : public ColorScheme {
public:
    // The application object must exist by now, since the filter is installed on it.
    RegistryColorScheme() : dark_(read_apps_dark()) { QCoreApplication::instance()->installEventFilter(this); }

    [[nodiscard]] std::optional<bool> dark() const override { return dark_; }

protected:
    // Windows' WM_SETTINGCHANGE for "ImmersiveColorSet" reaches Qt as a theme change.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange) {
            const auto now = read_apps_dark();
            // One theme change can bring events for many objects; after the first has updated the
            // cache, the others compare equal and stay quiet.
            if (now != dark_) {
                // Stored before the signal, so a slot that calls dark() gets the new value.
                dark_ = now;
                emit changed();
            }
        }
        return ColorScheme::eventFilter(watched, event);
    }

private:
    std::optional<bool> dark_;
};

}  // namespace

std::unique_ptr<ColorScheme> make_platform_color_scheme() { return std::make_unique<RegistryColorScheme>(); }

}  // namespace quillory::shell
