; Window probe cartridge (NROM-128, CHR RAM): reads controller 1 every NMI into $10, counts frames
; in $12, plays a steady square-wave tone, and shows a backdrop colour that names the input:
; blue ($12) nothing held, red ($16) A held, green ($2A) any other button held.
; Rendering stays off, so the whole picture is the backdrop colour.

.segment "HEADER"
  .byte "NES", $1A, 1, 0, $01, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta $2000
  sta $2001
  sta $10
  sta $12
wait1:
  bit $2002
  bpl wait1
wait2:
  bit $2002
  bpl wait2
  ; a 50 % square wave at constant volume, about 440 Hz
  lda #$01
  sta $4015
  lda #$BF
  sta $4000
  lda #$08
  sta $4001
  lda #$FD
  sta $4002
  lda #$00
  sta $4003
  lda #$80
  sta $2000
forever:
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
  dex
  bne read
  lda $10
  bmi held_a
  bne held_other
  lda #$12
  bne show
held_a:
  lda #$16
  bne show
held_other:
  lda #$2A
show:
  ldx #$3F
  stx $2006
  ldx #$00
  stx $2006
  sta $2007
  stx $2006
  stx $2006
  inc $12
  pla
  tax
  pla
  rti

irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
