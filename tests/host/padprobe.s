; Controller and light-gun probe cartridge (NROM-128): every NMI reads both pads into $10/$11 and
; logs them for the first 256 NMIs at $0400 and $0500 (index = NMI count; the NMI of frame N is
; number N - 1), and keeps a ring of the last 256 NMIs (index = count mod 256) of pad 1 at $0700 and
; of what the light gun on port 2 reported since the previous NMI at $0600 (bit 0 light seen, bit 1
; trigger pulled). NMIs are counted in $12/$13. The main loop watches $4017 for the gun. Rendering stays off: the whole picture is the
; backdrop, light blue ($21, bright enough for the gun) unless Select is held on pad 1 (black $0F).

.segment "HEADER"
  .byte "NES", $1A, 1, 0, $01, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  ldx #0
clear:
  sta $00,x
  sta $0400,x
  sta $0500,x
  sta $0600,x
  sta $0700,x
  inx
  bne clear
  lda #$80
  sta $2000
forever:
  lda $4017
  and #$08
  bne dark
  lda #1
  sta $14
dark:
  lda $4017
  and #$10
  beq released
  lda #2
  sta $15
released:
  jmp forever

nmi:
  pha
  txa
  pha
  lda #1
  sta $4016
  lda #0
  sta $4016
  ldx #8
read:
  lda $4016
  lsr a
  rol $10
  lda $4017
  lsr a
  rol $11
  dex
  bne read
  ldx $12
  lda $10
  sta $0700,x
  lda $14
  ora $15
  sta $0600,x
  lda $13
  bne logged
  lda $10
  sta $0400,x
  lda $11
  sta $0500,x
logged:
  lda #0
  sta $14
  sta $15
  lda $10
  and #$20
  beq bright
  lda #$0F
  bne show
bright:
  lda #$21
show:
  ldx #$3F
  stx $2006
  ldx #$00
  stx $2006
  sta $2007
  stx $2006
  stx $2006
  inc $12
  bne counted
  inc $13
counted:
  pla
  tax
  pla
  rti

irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
