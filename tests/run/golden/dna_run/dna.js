
USETEXTLINKS = 1
STARTALLOPEN = 0
WRAPTEXT = 1
PRESERVESTATE = 0
HIGHLIGHT = 1
ICONPATH = './'    //change if the gif's folder is a subfolder, for example: 'images/'

foldersTree = gFld("<i>QELEVAND RESULTS (dna.qep)</i>", "")
insDoc(foldersTree, gLnk("R", "Qelevand log file", "Qelevand_log.txt"))
	aux1 = insFld(foldersTree, gFld("Run of DD/MM/YY at HH:MM:SS", "dna.htm#DD_MM_YYatHH_MM_SS"))
	insDoc(aux1, gLnk("R", "Settings", "dna.htm#DD_MM_YYatHH_MM_SS_run_information"))
		aux2 = insFld(aux1, gFld("Samples", ""))
		insDoc(aux2, gLnk("R", "North bay", "dna.htm#DD_MM_YYatHH_MM_SS_samp0"))
		insDoc(aux2, gLnk("R", "North cape", "dna.htm#DD_MM_YYatHH_MM_SS_samp1"))
		insDoc(aux2, gLnk("R", "South bay", "dna.htm#DD_MM_YYatHH_MM_SS_samp2"))
		insDoc(aux2, gLnk("R", "South cape", "dna.htm#DD_MM_YYatHH_MM_SS_samp3"))
		aux2 = insFld(aux1, gFld("Within-samples summary", ""))
		insDoc(aux2, gLnk("R", "Basic indices", "dna.htm#DD_MM_YYatHH_MM_SS_comp_sum_Basic"))
		insDoc(aux2, gLnk("R", "Heterozygosity", "dna.htm#DD_MM_YYatHH_MM_SS_comp_sum_het"))
		insDoc(aux2, gLnk("R", "No. of alleles", "dna.htm#DD_MM_YYatHH_MM_SS_comp_sum_numAll"))
		insDoc(aux2, gLnk("R", "Molecular diversity", "dna.htm#DD_MM_YYatHH_MM_SS_comp_sum_moldiv"))
		aux2 = insFld(aux1, gFld("Genetic structure (samp=pop)", "dna.htm#DD_MM_YYatHH_MM_SS_pop_gen_struct"))
		insDoc(aux2, gLnk("R", "AMOVA", "dna.htm#DD_MM_YYatHH_MM_SS_pop_amova"))
