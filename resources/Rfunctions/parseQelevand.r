# Graphics of a Qelevand XML result, in base R.
#
#   parseQelevand(infile, outfiles, sourcePath)
#
# reads the result document `infile` (in the charset its XML declaration
# names, ISO-8859-1 for the engine's documents), parses the fixed-width
# tables of the elements it knows and writes into the folder `outfiles` one
# PNG per element (one per sample for the mismatch fits) and one PDF holding
# every plot. `sourcePath` is the folder of the shipped scripts. Run as a
# script, it takes the three from its arguments:
#
#   Rscript --vanilla parseQelevand.r result.xml Graphics/ Rfunctions/
#
# and ends with a non-zero status and a message when it cannot draw.

qel.summary.elements <- c("sumExpHeterozygosity", "sumThetaH", "sumNumAlleles", "sumAllelicSizeRange",
                          "sumGWIndex", "sumModGWIndex", "sumMolecDivIndexes")
qel.mismatch.elements <- c("mismatchDemogExp", "mismatchSpatialExp")
qel.matrix.elements <- c("PairFstMat", "PairFstPvalMat", "pairwiseDifferenceMatrix")

# Every occurrence of the known elements: its name, the value of its "pop"
# attribute (empty when it has none) and the lines between its tags.
qel.elements <- function(lines) {
    known <- c(qel.summary.elements, qel.mismatch.elements, qel.matrix.elements)
    pattern <- paste0("<(", paste(known, collapse = "|"), ")[ >]")
    found <- list()
    i <- 1L
    while (i <= length(lines)) {
        m <- regmatches(lines[i], regexec(pattern, lines[i]))[[1]]
        if (length(m) == 0L) {
            i <- i + 1L
            next
        }
        name <- m[2]
        pop <- regmatches(lines[i], regexec(paste0("<", name, "[^>]* pop=\"([^\"]*)\""), lines[i]))[[1]]
        close <- grep(paste0("</", name, ">"), lines[(i + 1L):length(lines)], fixed = TRUE)
        if (i == length(lines) || length(close) == 0L) stop("element ", name, " is not closed")
        last <- i + close[1L]
        body <- if (last - 1L > i) lines[(i + 1L):(last - 1L)] else character(0)
        found[[length(found) + 1L]] <- list(name = name, pop = if (length(pop)) qel.unescape(pop[2]) else "",
                                            body = body)
        i <- last + 1L
    }
    found
}

qel.is.number <- function(x) grepl("^[-+]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][-+]?[0-9]+)?$", x)

# The text the engine writes in place of a value it could not compute.
qel.not.available <- "N.A."
qel.is.cell <- function(x) qel.is.number(x) | x == qel.not.available

# The character of a numeric character reference's code point: "?" for
# one that no name can hold (a control character, a surrogate, beyond
# Unicode), as the engine writes such characters.
qel.character <- function(code) {
    if (is.na(code) || code > 0x10FFFFL || (code < 0x20L && !code %in% c(9L, 10L, 13L)) ||
        (code >= 0x7FL && code < 0xA0L) || (code >= 0xD800L && code < 0xE000L) || code %in% c(0xFFFEL, 0xFFFFL))
        return("?")
    intToUtf8(code)
}

# Control characters other than TAB, line feed and carriage return,
# C1 controls included (a byte 0x80 to 0x9F read as ISO-8859-1).
qel.controls <- paste0("[", intToUtf8(c(1L, 0x2DL, 8L, 0x0BL, 0x0CL, 0x0EL, 0x2DL, 0x1FL, 0x7FL, 0x2DL, 0x9FL)), "]")

# A line as a reader sees it: the characters of names that the document
# escapes back as they stand (characters beyond ASCII are numeric character
# references), so that the columns line up as written. The lines are UTF-8
# (qel.read.document), and so is the text returned, whatever the locale.
qel.unescape <- function(x) {
    for (e in list(c("&lt;", "<"), c("&gt;", ">"), c("&quot;", "\"")))
        x <- gsub(e[1], e[2], x, fixed = TRUE)
    refs <- gregexpr("&#([0-9]+|[xX][0-9a-fA-F]+);", x)
    regmatches(x, refs) <- lapply(regmatches(x, refs), function(r) vapply(r, function(ref) {
        digits <- substring(ref, 3L, nchar(ref) - 1L)
        hex <- startsWith(digits, "x") | startsWith(digits, "X")
        qel.character(suppressWarnings(if (hex) strtoi(substring(digits, 2L), 16L) else strtoi(digits, 10L)))
    }, ""))
    # "&amp;" last: "&amp;#225;" is the text "&#225;".
    gsub(qel.controls, "?", gsub("&amp;", "&", x, fixed = TRUE))
}

# The lines of a result document as UTF-8 text, read from the charset its
# XML declaration names (UTF-8 when it names none), so that the names read
# alike in every locale.
qel.read.document <- function(infile) {
    con <- file(infile, "rb")
    lines <- readLines(con, warn = FALSE)
    close(con)
    if (length(lines) == 0L) return(character(0))
    declared <- regmatches(lines[1], regexec("^<\\?xml[^>]*encoding=[\"']([^\"']+)[\"']", lines[1], useBytes = TRUE))[[1]]
    encoding <- if (length(declared)) declared[2] else "UTF-8"
    # R's portable name of the engine's charset.
    if (toupper(encoding) %in% c("ISO-8859-1", "ISO_8859-1", "LATIN1")) encoding <- "latin1"
    text <- iconv(lines, encoding, "UTF-8")
    if (anyNA(text)) stop(infile, " does not read as ", encoding, ", the charset it declares")
    text
}

# The blank-separated words of a line and the character positions where
# they end.
qel.words <- function(line) {
    at <- gregexpr("[^ \t]+", line)[[1]]
    if (at[1] < 0) return(list(text = character(0), end = integer(0)))
    list(text = regmatches(line, list(at))[[1]], end = as.integer(at + attr(at, "match.length") - 1L))
}

# A right-aligned table: a header line naming the columns, then rows whose
# cells, each a number or "N.A.", end where their column ends. The columns
# are where the cells of the rows end (names may hold blanks), up to the
# header's last name (a total written after a row belongs to no column).
# With `first.is.label` the header's first word heads the row labels (a
# locus number, a statistic's name) and the columns start after it. Every
# row keeps every column: "N.A." reads NA, as does a cell a row lacks (with
# a warning); lines without cells (text, a label's first line) are no rows.
qel.fixed.table <- function(body, header.pattern, first.is.label = FALSE) {
    header.at <- grep(header.pattern, body)
    if (length(header.at) == 0L) stop("no table header")
    header <- qel.unescape(body[header.at[1]])
    rows <- qel.unescape(body[-seq_len(header.at[1])])
    rows <- rows[!grepl("^[- \t]*$", rows)]
    head <- qel.words(header)
    label.end <- if (first.is.label) head$end[1] else 0L
    last.end <- max(head$end)
    words <- lapply(rows, qel.words)
    ends <- sort(unique(unlist(lapply(words, function(w)
        w$end[qel.is.cell(w$text) & w$end > label.end & w$end <= last.end]))))
    if (length(ends) == 0L) stop("a table without rows")
    names <- trimws(substring(header, c(label.end, ends[-length(ends)]) + 1L, ends))
    values <- list()
    labels <- character(0)
    for (k in seq_along(rows)) {
        cells <- words[[k]]$text[match(ends, words[[k]]$end)]
        cells[is.na(cells)] <- ""
        if (!any(qel.is.cell(cells))) next
        label <- trimws(substring(rows[k], 1L, label.end))
        if (!all(qel.is.cell(cells)))
            warning("the row \"", label, "\" has no value in the column(s) ",
                    paste0("\"", names[!qel.is.cell(cells)], "\"", collapse = ", "), call. = FALSE)
        labels <- c(labels, label)
        values[[length(values) + 1L]] <- suppressWarnings(as.numeric(ifelse(qel.is.number(cells), cells, NA)))
    }
    m <- do.call(rbind, values)
    dimnames(m) <- list(labels, names)
    m
}

# A lower-triangular or full matrix of numbered samples; "*" and missing
# cells are NA, a value with its s.d. ("0.009+-0.009") keeps the value.
qel.square.matrix <- function(body) {
    header.at <- grep("^[ \t]*1([ \t]+[0-9]+)*[ \t]*$", body)
    if (length(header.at) == 0L) stop("no matrix header")
    k <- length(strsplit(trimws(body[header.at[1]]), "[ \t]+")[[1]])
    m <- matrix(NA_real_, k, k, dimnames = list(seq_len(k), seq_len(k)))
    for (row in body[-seq_len(header.at[1])]) {
        words <- strsplit(trimws(row), "[ \t]+")[[1]]
        if (length(words) < 2L || !grepl("^[0-9]+$", words[1])) next
        r <- as.integer(words[1])
        if (r < 1L || r > k) next
        cells <- sub("\\+-.*$", "", words[-1])
        for (c in seq_len(min(k, length(cells))))
            if (qel.is.number(cells[c])) m[r, c] <- as.numeric(cells[c])
    }
    m
}

qel.file.name <- function(text) gsub("[^A-Za-z0-9_.-]", "_", text)

# Limits of a plot's values axis over the values it has, NA left out (a
# gap in the plot); (0, 1) when it has none.
qel.limits <- function(x, from.zero = FALSE) {
    x <- x[is.finite(x)]
    if (length(x) == 0L) return(c(0, 1))
    r <- range(if (from.zero) c(0, x) else x)
    if (r[1] == r[2]) r <- r + c(-0.5, 0.5)
    if (from.zero) r[2] <- r[2] * 1.1
    r
}

# The plots of one element: a list of (file name, drawing function).
qel.plots.of <- function(e) {
    if (e$name %in% qel.summary.elements) {
        header <- if (e$name == "sumMolecDivIndexes") "Statistics" else "Locus#"
        t <- qel.fixed.table(e$body, header, first.is.label = TRUE)
        # The samples' columns come before "Mean" and "s.d." (and a total).
        mean.at <- which(colnames(t) == "Mean")
        samples <- if (length(mean.at)) seq_len(max(mean.at) - 1L) else seq_len(ncol(t))
        if (length(samples) == 0L) stop(e$name, " holds no sample column")
        names <- colnames(t)[samples]
        if (e$name == "sumMolecDivIndexes") {
            row <- if ("Pi" %in% rownames(t)) "Pi" else rownames(t)[1]
            draw <- function() {
                v <- t[row, samples]
                graphics::barplot(v, names.arg = names, main = paste(e$name, "-", row), ylab = row, las = 2,
                                  col = "steelblue", ylim = qel.limits(v, from.zero = TRUE))
            }
        } else {
            loci <- grepl("^[0-9]+$", rownames(t))
            if (!any(loci)) stop(e$name, " holds no locus row")
            draw <- function() {
                v <- t[loci, samples, drop = FALSE]
                graphics::matplot(as.integer(rownames(t)[loci]), v, type = "b", pch = 19, lty = 1,
                                  xlab = "Locus", ylab = e$name, main = e$name, ylim = qel.limits(v))
                graphics::legend("topright", legend = names, col = seq_along(samples), lty = 1, bty = "n")
            }
        }
        return(list(list(file = e$name, draw = draw)))
    }
    if (e$name %in% qel.mismatch.elements) {
        t <- qel.fixed.table(e$body, "#Diff")
        if (ncol(t) < 3L) stop(e$name, " of ", e$pop, " has too few columns")
        title <- paste0(e$name, " (", e$pop, ")")
        draw <- function() {
            graphics::barplot(t[, 2], names.arg = t[, 1], col = "grey85", space = 0, xlab = "Number of differences",
                              ylab = "Frequency", main = title, ylim = qel.limits(t[, 2:ncol(t)], from.zero = TRUE))
            x <- seq_len(nrow(t)) - 0.5
            graphics::lines(x, t[, 3], col = "red", lwd = 2)
            if (ncol(t) >= 4L) graphics::lines(x, t[, 4], col = "blue", lwd = 2, lty = 2)
            graphics::legend("topright", legend = c("Observed", "Simulated", "Model")[seq_len(min(3L, ncol(t) - 1L))],
                             fill = c("grey85", NA, NA)[seq_len(min(3L, ncol(t) - 1L))], border = NA,
                             col = c(NA, "red", "blue"), lty = c(NA, 1, 2), bty = "n")
        }
        return(list(list(file = paste0(e$name, "_", qel.file.name(e$pop)), draw = draw)))
    }
    m <- qel.square.matrix(e$body)
    draw <- function() {
        k <- nrow(m)
        graphics::image(seq_len(k), seq_len(k), t(m[k:1, , drop = FALSE]), axes = FALSE, xlab = "", ylab = "",
                        main = e$name, col = grDevices::heat.colors(24))
        graphics::axis(1, at = seq_len(k), labels = colnames(m))
        graphics::axis(2, at = seq_len(k), labels = rev(rownames(m)), las = 1)
        for (r in seq_len(k)) for (c in seq_len(k))
            if (!is.na(m[r, c])) graphics::text(c, k - r + 1, format(m[r, c], digits = 3))
    }
    list(list(file = e$name, draw = draw))
}

parseQelevand <- function(infile, outfiles, sourcePath) {
    if (!file.exists(infile)) stop("the result document ", infile, " does not exist")
    lines <- qel.read.document(infile)
    if (!dir.exists(outfiles) && !dir.create(outfiles, recursive = TRUE)) stop("cannot make the folder ", outfiles)
    elements <- qel.elements(lines)
    if (length(elements) == 0L) stop(infile, " holds no table this script can draw")
    plots <- list()
    for (e in elements) plots <- c(plots, qel.plots.of(e))
    # A name met twice (a second run appended to the document) gets a number.
    files <- make.unique(vapply(plots, function(p) p$file, ""), sep = "_")
    written <- character(0)
    for (i in seq_along(plots)) {
        png.file <- file.path(outfiles, paste0(files[i], ".png"))
        grDevices::png(png.file, width = 800, height = 600, type = "cairo")
        ok <- tryCatch({ plots[[i]]$draw(); TRUE }, finally = grDevices::dev.off())
        written <- c(written, png.file)
    }
    pdf.file <- file.path(outfiles, paste0(sub("\\.[^.]*$", "", basename(infile)), "_graphics.pdf"))
    # Cairo's PDF draws every character the fonts hold, in any locale; the
    # plain PDF device knows the widths of one 8-bit character set only.
    if (capabilities("cairo")) grDevices::cairo_pdf(pdf.file, width = 8, height = 6, onefile = TRUE)
    else grDevices::pdf(pdf.file, width = 8, height = 6)
    tryCatch(for (p in plots) p$draw(), finally = grDevices::dev.off())
    invisible(c(written, pdf.file))
}

if (sys.nframe() == 0L) {
    args <- commandArgs(trailingOnly = TRUE)
    if (length(args) != 3L) {
        message("usage: Rscript parseQelevand.r result.xml graphics-folder scripts-folder")
        quit(status = 2)
    }
    status <- tryCatch({
        files <- parseQelevand(args[1], args[2], args[3])
        message("parseQelevand: wrote ", length(files), " files into ", args[2])
        0L
    }, error = function(e) {
        message("parseQelevand: ", conditionMessage(e))
        1L
    })
    quit(status = status)
}
