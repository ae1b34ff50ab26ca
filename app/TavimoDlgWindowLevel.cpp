// The window/level group: sliders, edits and presets.
#include "app/Resources.h"
#include "app/TavimoDlg.h"
#include "app/TrackBar.h"
#include "display/DefaultWindow.h"
#include "display/WindowPresets.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QRadioButton>

namespace {

const WindowPreset& Preset(std::string_view name) {
    for (const WindowPreset& preset : kWindowPresets)
        if (preset.name == name)
            return preset;
    return kWindowPresets.front();
}

} // namespace

void CTavimoDlg::OnHScroll(int code, int position, CTrackBar* sender) {
    // The slider has moved its thumb already; line steps add a step of their own.
    switch (code) {
    case CTrackBar::LineUp:
        sender->SetPos(sender->GetPos() - 1);
        break;
    case CTrackBar::LineDown:
        sender->SetPos(sender->GetPos() + 1);
        break;
    case CTrackBar::ThumbPosition:
    case CTrackBar::ThumbTrack:
        sender->SetPos(position);
        break;
    case CTrackBar::Top:
        sender->SetPos(sender->minimum());
        break;
    case CTrackBar::Bottom:
        sender->SetPos(sender->maximum());
        break;
    default:
        break;
    }
    if (sender == m_levelSlider)
        m_level = m_levelSlider->GetPos();
    else if (sender == m_widthSlider)
        m_width = m_widthSlider->GetPos();
    m_lut.reset();
    m_defaultShown.reset();
    UpdateData(false);
    m_presets->button(IDC_RADIO_USER)->setChecked(true);
    RenderView();
}

void CTavimoDlg::OnLevelEditChange() {
    ClampToSlider(m_level, m_levelSlider, m_levelEdit);
}

void CTavimoDlg::OnWidthEditChange() {
    ClampToSlider(m_width, m_widthSlider, m_widthEdit);
}

// Reads the typed value, clamps it to the slider's range, shows it, moves the slider and draws
// the picture with it, so that the edits never name a window the picture is not drawn with. A
// number still being typed (an empty edit, a lone sign) is left alone until it is complete. A
// typed window is the user's: "User Defined" is selected.
void CTavimoDlg::ClampToSlider(int& member, CTrackBar* slider, QLineEdit* edit) {
    if (IsNumberBeingTyped(edit->text()))
        return;
    const int before = member;
    UpdateData(true, CDataExchange::Typing::InProgress);
    if (member < slider->minimum())
        member = slider->minimum();
    else if (member > slider->maximum())
        member = slider->maximum();
    UpdateData(false);
    slider->SetPos(member);
    if (member != before || m_lut) {
        m_lut.reset();
        m_defaultShown.reset();
        m_presets->button(IDC_RADIO_USER)->setChecked(true);
    }
    RenderView();
}

// Leaving an edit checks what it holds; Enter is checked by OnOK with every edit.
void CTavimoDlg::OnTypingFinished(QLineEdit* edit) {
    if (!edit->hasFocus())
        m_exchange.UpdateEdit(edit);
}

void CTavimoDlg::OnLungClicked() {
    ApplyWindow(Preset("lung").level, Preset("lung").width);
}

void CTavimoDlg::OnBoneClicked() {
    ApplyWindow(Preset("bone").level, Preset("bone").width);
}

void CTavimoDlg::OnSoftTissueClicked() {
    ApplyWindow(Preset("soft").level, Preset("soft").width);
}

void CTavimoDlg::OnMixtClicked() {
    ApplyWindow(Preset("mixt").level, Preset("mixt").width);
}

// The file's own window; clicking "Default" again while one of the file's windows is on screen
// steps to the next of them.
void CTavimoDlg::OnDefaultClicked() {
    ApplyDefaultWindow(m_defaultShown ? *m_defaultShown + 1 : 0, true);
}

// Nothing changes before a file is shown.
void CTavimoDlg::ApplyDefaultWindow(int choice, bool render) {
    const std::optional<Window> window = DefaultWindow(m_info, m_image, choice);
    if (!window)
        return;
    m_defaultShown = choice % DefaultWindowCount(m_info);
    SetWindow(*window);
    if (render)
        RenderView();
    else
        ShowProbe(); // the status line names the window
}

// While "Default" is selected, each file and frame shows at its own window: the one of the same
// rank as on screen before (a new file starts at its first, LoadFile).
void CTavimoDlg::FollowDefaultWindow() {
    if (m_presets->checkedId() == IDC_RADIO_DEFAULT)
        ApplyDefaultWindow(m_defaultShown.value_or(0), false);
}

void CTavimoDlg::ApplyWindow(int level, int width) {
    m_defaultShown.reset();
    SetWindow({level, width, nullptr});
    RenderView();
}

// The sliders show the nearer end for a value outside their range; the members and edits keep
// the value itself.
void CTavimoDlg::SetWindow(const Window& window) {
    m_level = window.level;
    m_width = window.width;
    m_lut = window.lut;
    UpdateData(false);
    m_levelSlider->SetPos(m_level);
    m_widthSlider->SetPos(m_width);
}
