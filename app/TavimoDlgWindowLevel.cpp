// The window/level group: sliders, edits and presets.
#include "app/Resources.h"
#include "app/TavimoDlg.h"
#include "app/TrackBar.h"
#include "display/DefaultWindow.h"
#include "display/WindowPresets.h"

#include <QButtonGroup>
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
    UpdateData(false);
    m_presets->button(IDC_RADIO_USER)->setChecked(true);
    RenderView();
}

void CTavimoDlg::OnLevelEditChange() {
    ClampToSlider(m_level, m_levelSlider);
}

void CTavimoDlg::OnWidthEditChange() {
    ClampToSlider(m_width, m_widthSlider);
}

// Reads the typed value, clamps it to the slider's range, shows it and moves the slider.
// Nothing is repainted: the next rendering reads the edits itself.
void CTavimoDlg::ClampToSlider(int& member, CTrackBar* slider) {
    UpdateData(true);
    if (member < slider->minimum())
        member = slider->minimum();
    else if (member > slider->maximum())
        member = slider->maximum();
    UpdateData(false);
    slider->SetPos(member);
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

// The file's own window, widened with its sign, or the one spanning the image's values where
// the file stores none.
void CTavimoDlg::OnDefaultClicked() {
    const Window window = DefaultWindow(m_info, m_image);
    ApplyWindow(window.level, window.width);
}

// The sliders show the nearer end for a value outside their range; the members and edits keep
// the value itself.
void CTavimoDlg::ApplyWindow(int level, int width) {
    m_level = level;
    m_width = width;
    UpdateData(false);
    m_levelSlider->SetPos(m_level);
    m_widthSlider->SetPos(m_width);
    RenderView();
}
