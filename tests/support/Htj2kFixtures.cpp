#include "tests/support/Htj2kFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include <openjph/ojph_arch.h>
#include <openjph/ojph_codestream.h>
#include <openjph/ojph_file.h>
#include <openjph/ojph_mem.h>
#include <openjph/ojph_params.h>

#include <stdexcept>

namespace fixtures {
namespace {

void SetUp(ojph::codestream& codestream, const ImageSpec& spec, const Htj2kCoding& coding) {
    const auto components = static_cast<ojph::ui32>(spec.samplesPerPixel);
    ojph::param_siz siz = codestream.access_siz();
    siz.set_image_extent(
        ojph::point(static_cast<ojph::ui32>(spec.columns), static_cast<ojph::ui32>(spec.rows)));
    siz.set_num_components(components);
    for (ojph::ui32 c = 0; c < components; ++c)
        siz.set_component(c, ojph::point(1, 1), static_cast<ojph::ui32>(spec.bitsStored),
                          spec.pixelRepresentation != 0);
    siz.set_image_offset(ojph::point(0, 0));
    siz.set_tile_size(ojph::size(0, 0));
    siz.set_tile_offset(ojph::point(0, 0));
    ojph::param_cod cod = codestream.access_cod();
    // As many decompositions as the image's smaller side allows, up to five.
    ojph::ui32 decompositions = 5;
    while (decompositions > 0 && (1 << decompositions) > std::min(spec.rows, spec.columns))
        --decompositions;
    cod.set_num_decomposition(decompositions);
    cod.set_block_dims(64, 64);
    cod.set_progression_order(coding.progression.c_str());
    cod.set_color_transform(components == 3);
    cod.set_reversible(coding.reversible);
    if (!coding.reversible)
        codestream.access_qcd().set_irrev_quant(0.0005f);
    codestream.set_planar(false);
}

} // namespace

Codestream EncodeHtj2k(const ImageSpec& spec, int frame, const Htj2kCoding& coding) {
    ojph::codestream codestream;
    SetUp(codestream, spec, coding);
    ojph::mem_outfile out;
    out.open();
    codestream.write_headers(&out);
    const size_t components = size_t(spec.samplesPerPixel);
    const size_t pixels = size_t(spec.rows) * size_t(spec.columns);
    const int32_t* values = spec.values.data() + size_t(frame) * pixels * components;
    // Lines come row by row, each row's components in turn.
    ojph::ui32 component = 0;
    ojph::line_buf* line = codestream.exchange(nullptr, component);
    for (int y = 0; y < spec.rows; ++y)
        for (size_t c = 0; c < components; ++c) {
            if (component != c)
                throw std::runtime_error("OpenJPH asks for components out of order");
            const int32_t* row = values + size_t(y) * size_t(spec.columns) * components;
            for (int x = 0; x < spec.columns; ++x)
                line->i32[x] = row[size_t(x) * components + c];
            line = codestream.exchange(line, component);
        }
    codestream.flush();
    Codestream bytes(out.get_data(), out.get_data() + out.tell());
    codestream.close();
    return bytes;
}

std::vector<Codestream> EncodeHtj2kFrames(const ImageSpec& spec, const Htj2kCoding& coding) {
    std::vector<Codestream> codestreams;
    for (int frame = 0; frame < spec.frames; ++frame)
        codestreams.push_back(EncodeHtj2k(spec, frame, coding));
    return codestreams;
}

void WriteHtj2kFile(const ImageSpec& spec, const std::filesystem::path& path,
                    const std::vector<Codestream>& codestreams, const char* uid,
                    int fragmentsPerFrame) {
    WriteJpeg2000File(spec, path, codestreams, fragmentsPerFrame);
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad() || file.loadAllDataIntoMemory().bad())
        throw std::runtime_error("cannot read back fixture " + path.string());
    DcmMetaInfo& meta = *file.getMetaInfo();
    meta.putAndInsertString(DCM_TransferSyntaxUID, uid);
    meta.computeGroupLengthAndPadding(EGL_recalcGL, EPD_noChange, EXS_LittleEndianExplicit,
                                      EET_ExplicitLength);
    if (file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly, EET_UndefinedLength, EGL_recalcGL,
                      EPD_noChange, 0, 0, EWM_dontUpdateMeta)
            .bad())
        throw std::runtime_error("cannot write fixture " + path.string());
}

std::vector<int32_t> DecodeHtj2kWithOpenJph(const Codestream& codestream) {
    ojph::codestream decoder;
    ojph::mem_infile in;
    in.open(codestream.data(), codestream.size());
    decoder.read_headers(&in);
    const ojph::param_siz siz = decoder.access_siz();
    const ojph::ui32 components = siz.get_num_components();
    const ojph::ui32 width = siz.get_recon_width(0);
    const ojph::ui32 height = siz.get_recon_height(0);
    decoder.set_planar(false);
    decoder.create();
    std::vector<int32_t> values(size_t(width) * height * components);
    for (ojph::ui32 y = 0; y < height; ++y)
        for (ojph::ui32 c = 0; c < components; ++c) {
            ojph::ui32 component = 0;
            const ojph::line_buf* line = decoder.pull(component);
            for (ojph::ui32 x = 0; x < width; ++x)
                values[(size_t(y) * width + x) * components + component] = line->i32[x];
        }
    decoder.close();
    return values;
}

} // namespace fixtures
